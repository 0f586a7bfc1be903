// Which texts of the catalogue (text_catalogue.h) each line of the dialogs can show, so that the
// dialogs can size the line for the widest of them. A printf format stands for every value it can
// take: "%04X" for four hex digits, "%d" for a TimingCount of up to six digits or a port error
// code.
#pragma once

#include <iterator>
#include <string_view>
#include <vector>

#include "text_catalogue.h"

namespace corvane::texts {

// Why a run could not drive the port, in the report line of the write and blank check dialogs.
inline constexpr std::string_view kPortReports[] = {
    kPortBadSetting, kPortNoPermission, kPortBusy,        kPortNoDevice,    kPortLockedDown,
    kPortRefused,    kPortSimFile,      kPortUnsupported, kPortSystemError, kPortErrorCodeFormat,
};

// What the HEX loader can leave in a report line.
inline constexpr std::string_view kLoaderReports[] = {
    kHardTrouble,     kReadError,         kNoLineFeed,       kLineTooLong,
    kNoColon,         kFileFault1,        kFileFault2,       kFileFault4,
    kFileFault5,      kFileFault6,        kFileFault7,       kFileFault8,
    kFileFault9,      kFileFault10,       kNotHexDigit,      kChecksum,
    kBadRecordType,   kNoData1,           kNoData2,          kTooMuchData1,
    kTooMuchData2,    kNoEndRecord,       kOddAddressFormat, kOddCountFormat,
    kWordTwiceFormat, kWordTooWideFormat, kFileTooBigFormat, kStreamTooBigFormat,
    kIsDirectory,     kIsCharDevice,      kIsBlockDevice,    kIsSocket,
    kIsTerminal,
};

// The write dialog's heading line (control 1018).
inline constexpr std::string_view kWriteHeadings[] = {
    kFileNameHeading,  kErrReportHeading, kFileErrHeading, kWriteErrHeading,
    kVerifyErrHeading, kWriteOkHeading,   kPortErrHeading,
};

// The write dialog's report line (control 1000), besides the loader's messages and the port
// reports. The short name of the chosen file ("[ name ]") is the user's and scrolls.
inline constexpr std::string_view kWriteReports[] = {
    kFileMissing,
    kWordReportFormat,
    kConfigReportFormat,
    kCodeProtectedReportFormat,
};

// The write dialog's configuration display (control 1013).
inline constexpr std::string_view kWriteConfigDisplays[] = {kConfigDisplayFormat};

// The blank check dialog's report line (control 1000), besides the port reports.
inline constexpr std::string_view kBlankCheckReports[] = {
    kBlankCheckTitle,
    kBlankWordReportFormat,
    kBlankConfigReportFormat,
    kBlankCheckOk,
};

// The read dialog's heading line (control 1018).
inline constexpr std::string_view kReadHeadings[] = {
    kFileNameHeading, kReadOkHeading, kFileErrHeading, kReadErrHeading, kPortErrHeading,
};

// The read dialog's report line (control 1000), besides the port reports. The file's short name
// ("[ name ]") is the user's and scrolls.
inline constexpr std::string_view kReadReports[] = {
    kReadFileUnwritable,
    kNoPartReportFormat,
    kReadProtectedReportFormat,
    kReadNotCodewordReportFormat,
};

// The verify dialog's heading line (control 1018).
inline constexpr std::string_view kVerifyHeadings[] = {
    kFileNameHeading,  kErrReportHeading, kFileErrHeading,
    kVerifyErrHeading, kVerifyOkHeading,  kPortErrHeading,
};

// The verify dialog's report line (control 1000), besides the loader's and the port's.
inline constexpr std::string_view kVerifyReports[] = {
    kFileMissing,
    kWordReportFormat,
    kConfigReportFormat,
    kCodeProtectedReportFormat,
};

// The main window's code-protection label beside the configuration button (control 1020).
inline constexpr std::string_view kCodeProtectTexts[] = {kCodeProtectOn, kCodeProtectOff,
                                                         kErasedPartLabel};

// The main window's configuration button (control 1019).
inline constexpr std::string_view kConfigCaptions[] = {kConfigCaptionFormat};

// The port dialog's timing display (control 1000).
inline constexpr std::string_view kTimingDisplays[] = {kTimingDisplayFormat};

namespace internal {
template <class... Lists>
std::vector<std::string_view> Joined(const Lists&... lists) {
  std::vector<std::string_view> all;
  all.reserve((std::size(lists) + ...));
  const auto append = [&all](const auto& list) {
    for (std::string_view text : list) all.push_back(text);
  };
  (append(lists), ...);
  return all;
}
}  // namespace internal

// Every text the write dialog's report line can show: its own, the loader's and the port's.
inline std::vector<std::string_view> WriteReportTexts() {
  return internal::Joined(kWriteReports, kLoaderReports, kPortReports);
}

// Every text the blank check dialog's report line can show.
inline std::vector<std::string_view> BlankCheckReportTexts() {
  return internal::Joined(kBlankCheckReports, kPortReports);
}

// Every text the read dialog's report line can show.
inline std::vector<std::string_view> ReadReportTexts() {
  return internal::Joined(kReadReports, kPortReports);
}

// Every text the verify dialog's report line can show.
inline std::vector<std::string_view> VerifyReportTexts() {
  return internal::Joined(kVerifyReports, kLoaderReports, kPortReports);
}

}  // namespace corvane::texts
