// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The session journal as a whole: its writer, its reader and the folder of journals.

#include "journal_folder.h"
#include "journal_reader.h"
#include "journal_writer.h"
