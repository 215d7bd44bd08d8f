// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The port model: how a port's USB identifiers are spelled and how a port is summed up,
// the same for the setup dialog and the help window's list.
#include "serial/port_list.h"

#include <gtest/gtest.h>

namespace kiru {
namespace {

struct VidPidCase {
    const char* name;
    std::optional<quint16> vendor;
    std::optional<quint16> product;
    QString expected;
};

void PrintTo(const VidPidCase& c, std::ostream* out) {
    *out << c.name;
}

class VendorProduct : public ::testing::TestWithParam<VidPidCase> {};

TEST_P(VendorProduct, IsFourUpperCaseHexDigitsEachOrNothing) {
    PortDescription port;
    port.vendorId = GetParam().vendor;
    port.productId = GetParam().product;
    EXPECT_EQ(vendorProductText(port), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, VendorProduct,
    ::testing::Values(VidPidCase{"Both", 0x10C4, 0xEA60, QStringLiteral("10C4:EA60")},
                      VidPidCase{"LowerCaseLettersComeOutUpper", 0x1a86, 0x7523,
                                 QStringLiteral("1A86:7523")},
                      VidPidCase{"LeadingZeros", 0x0403, 0x0001, QStringLiteral("0403:0001")},
                      VidPidCase{"Zero", 0x0000, 0x0000, QStringLiteral("0000:0000")},
                      VidPidCase{"Largest", 0xFFFF, 0xFFFF, QStringLiteral("FFFF:FFFF")},
                      VidPidCase{"NoVendor", std::nullopt, 0x6001, QString()},
                      VidPidCase{"NoProduct", 0x0403, std::nullopt, QString()},
                      VidPidCase{"Neither", std::nullopt, std::nullopt, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

PortDescription port(const char* description, const char* manufacturer,
                     std::optional<quint16> vendor, std::optional<quint16> product,
                     const char* serialNumber) {
    return {QStringLiteral("ttyUSB0"),
            QString::fromUtf8(description),
            QString::fromUtf8(manufacturer),
            vendor,
            product,
            QString::fromUtf8(serialNumber)};
}

TEST(PortSummary, SaysWhatIsKnown) {
    EXPECT_EQ(portSummary(port("FT232R USB UART", "FTDI", 0x0403, 0x6001, "A10K3")),
              QStringLiteral("FT232R USB UART, FTDI, 0403:6001, S/N A10K3"));
    EXPECT_EQ(portSummary(port("USB Serial", "USB Serial", 0x1a86, 0x7523, "")),
              QStringLiteral("USB Serial, 1A86:7523"))
        << "a manufacturer equal to the product is said once";
    EXPECT_EQ(portSummary(port("", "", std::nullopt, std::nullopt, "")), QString());
    EXPECT_EQ(portSummary(port("", "Prolific", 0x067b, std::nullopt, "")),
              QStringLiteral("Prolific"))
        << "half an identifier is left out";
}

} // namespace
} // namespace kiru
