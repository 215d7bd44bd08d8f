; SPDX-License-Identifier: GPL-3.0-or-later
; SPDX-FileCopyrightText: 2026 The KIRU station developers
; The Windows installer of the KIRU station, made by scripts/windows-package with makensis:
; a 64-bit installer that puts the programs into Program Files for every user of the machine,
; adds Start-menu shortcuts and registers its uninstaller with Windows. Nothing goes into the
; PATH. "/S" installs and uninstalls silently, "/D=folder" (last on the command line) picks
; another folder.
;
; scripts/windows-package defines:
;   VERSION       the programs' version, for example 1.0.0
;   OUTFILE       the installer to write
;   ICON          the programs' icon (.ico)
;   SIZE_KB       what the installed files take, in KiB (Apps & features shows it)
;   INSTALL_LIST  an include file: SetOutPath/File for every file of the stage
;   REMOVE_LIST   an include file: Delete/RMDir for exactly those files and their folders
; Uninstalling removes exactly the files of REMOVE_LIST; anything else in the folder (a
; recording the user saved there) stays, and then the folder stays too.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "KIRU station"
!define PUBLISHER "The KIRU station developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KIRU station"
!define MENU_FOLDER "$SMPROGRAMS\KIRU station"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\KIRU station"
BrandingText "${PRODUCT} ${VERSION}"
Icon "${ICON}"
UninstallIcon "${ICON}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kiru-station.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the KIRU station"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "${PRODUCT}"
    !include "${INSTALL_LIST}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\KIRU station.lnk" "$INSTDIR\kiru-station.exe" "" \
        "$INSTDIR\kiru-station.exe" 0
    CreateShortcut "${MENU_FOLDER}\KIRU recording viewer.lnk" "$INSTDIR\kiru-view.exe" "" \
        "$INSTDIR\kiru-view.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kiru-station.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    !include "${REMOVE_LIST}"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: a file of the user's keeps the folder.
    RMDir "$INSTDIR"

    Delete "${MENU_FOLDER}\KIRU station.lnk"
    Delete "${MENU_FOLDER}\KIRU recording viewer.lnk"
    RMDir "${MENU_FOLDER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
