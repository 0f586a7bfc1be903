// Every text that the operations show, in one place: a dialog's headings and report lines, the
// details behind a report (for a front end that has room for more than a report line), and the
// formats of the configuration word's caption and display and of the timing display. UTF-8; the
// Japanese messages are the program's own, full-width characters kept full-width. Each report
// line's text fits a report line (ReportText: at most 39 bytes), which the checks at the end hold;
// a detail is as long as it needs to be.
//
// Layout: one section per operation, in the order a user meets them; inside a section, messages
// in the order the operation can raise them. printf formats end in "Format".
//
// The texts stand in the program's Japanese face. Those with another form in the English face are
// marked for Qt Linguist (app/translations/corvane_en.ts holds the English); the runs show them
// through texts::Tr (face.h). Headings and formats of numbers alone read the same in both faces.
#pragma once

#include <cstddef>
#include <string_view>

#include "part_description.h"
#include "part_list.h"
#include "report_line_text.h"

// Marks a text for Qt Linguist's lupdate; the text itself stays as it is.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace corvane::texts {

// ---------------------------------------------------------------------------------------------
// HEX image loader: the report line after a load that failed. A load that succeeds leaves the
// report line as it was.
// ---------------------------------------------------------------------------------------------

// "Hardware trouble": the file cannot be opened.
inline constexpr char kHardTrouble[] = QT_TRANSLATE_NOOP("corvane::texts", "[ハード トラブル]");
// "Read error!": reading the file failed before its end.
inline constexpr char kReadError[] = QT_TRANSLATE_NOOP("corvane::texts", "[リードエラー！]");
// "No LF code": a CR followed by anything but LF, or by the end of the file.
inline constexpr char kNoLineFeed[] = QT_TRANSLATE_NOOP("corvane::texts", "[ＬＦコード無し]");
// "One line of data is too long": 255 characters without a CR.
inline constexpr char kLineTooLong[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[1行データが長すぎます]");
// "No ':'": a record line does not begin with a colon.
inline constexpr char kNoColon[] = QT_TRANSLATE_NOOP("corvane::texts", "[':'が有りません！]");
// "File fault 1": the line ends inside the byte count.
inline constexpr char kFileFault1[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 1]");
// "File fault 2": the line ends inside the address.
inline constexpr char kFileFault2[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 2]");
// "File fault 4": the line ends at the first hex digit of a data word.
inline constexpr char kFileFault4[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 4]");
// "File fault 5": the line ends at the second hex digit of a data word.
inline constexpr char kFileFault5[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 5]");
// "File fault 6": the line ends at the third hex digit of a data word.
inline constexpr char kFileFault6[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 6]");
// "File fault 7": the line ends at the fourth hex digit of a data word.
inline constexpr char kFileFault7[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 7]");
// "File fault 8": the line ends inside the record type.
inline constexpr char kFileFault8[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 8]");
// "File fault 9": the line ends inside the checksum.
inline constexpr char kFileFault9[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 9]");
// "File fault 10": something other than blanks follows the checksum on the line (a record whose
// byte count lost digits, a second record on the line, stray characters).
inline constexpr char kFileFault10[] = QT_TRANSLATE_NOOP("corvane::texts", "[ファイル異常 10]");
// "Not a hex digit": a character of a record's fields is not one.
inline constexpr char kNotHexDigit[] = QT_TRANSLATE_NOOP("corvane::texts", "[16進数以外の文字]");
// "Checksum error": a whole record whose bytes do not sum to 0.
inline constexpr char kChecksum[] = QT_TRANSLATE_NOOP("corvane::texts", "[チェックサム異常]");
// "Record type error": a record of a type that Intel HEX does not have, or an address record
// without its two bytes.
inline constexpr char kBadRecordType[] = QT_TRANSLATE_NOOP("corvane::texts", "[レコード種別異常]");
// "No data 1": the file holds no record at all (it is empty, or holds only empty lines), or
// ends without an end record and without a data word.
inline constexpr char kNoData1[] = QT_TRANSLATE_NOOP("corvane::texts", "[データが有りません 1]");
// "No data 2": the file's only data lies above the image (word 8192 or more).
inline constexpr char kNoData2[] = QT_TRANSLATE_NOOP("corvane::texts", "[データが有りません 2]");
// "Too much data 1": a record's words run past the image's last word, 8191.
inline constexpr char kTooMuchData1[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[データが多すぎます 1]");
// "Too much data 2": the file gives words at 2048 or above, beyond the part's program memory.
inline constexpr char kTooMuchData2[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[データが多すぎます 2]");

// "No end record": the file ends without the end record (:00000001FF), as a copy or a download
// cut short does.
inline constexpr char kNoEndRecord[] = QT_TRANSLATE_NOOP("corvane::texts", "[終了レコード無し]");
// The data record on line %d starts at an odd byte address: its bytes do not form whole words.
inline constexpr char kOddAddressFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[奇数アドレス %d行目]");
// The data record on line %d has an odd byte count: its last byte is half a word.
inline constexpr char kOddCountFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[奇数バイト数 %d行目]");
// The record on line %d gives a word that an earlier record gave already.
inline constexpr char kWordTwiceFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[アドレス重複 %d行目]");
// The record on line %d gives a program word wider than 14 bits (0xFFFF, the erased word, aside).
// The width is written out: the report line holds 39 bytes, and the dialogs size it for a %d of
// six digits, so a second %d would not fit. WordTooWideNamesThePartsBits below keeps it the part's.
inline constexpr char kWordTooWideFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[14ビット超 %d行目]");
// The program file is larger than any program file of the part can be: its size in KiB, rounded
// up.
inline constexpr char kFileTooBigFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ファイル過大 %d KiB]");
// A stream (a pipe, standard input) that goes on past the bound, in KiB.
inline constexpr char kStreamTooBigFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ファイル過大 %d KiB超]");
// The program file is not a file that can be read once: a directory, a device node, a socket.
inline constexpr char kIsDirectory[] = QT_TRANSLATE_NOOP("corvane::texts", "[ディレクトリです]");
inline constexpr char kIsCharDevice[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[キャラクタデバイスです]");
inline constexpr char kIsBlockDevice[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ブロックデバイスです]");
inline constexpr char kIsSocket[] = QT_TRANSLATE_NOOP("corvane::texts", "[ソケットです]");
inline constexpr char kIsTerminal[] = QT_TRANSLATE_NOOP("corvane::texts", "[端末です]");

// The detail behind every report line above: where in the file and why. The line number (from
// 1, empty lines included) and the cause, one of the causes below filled in.
inline constexpr char kLoadDetailFormat[] = QT_TRANSLATE_NOOP("corvane::texts", "%d行目: %s");
inline constexpr char kCauseNoLineFeed[] =
    QT_TRANSLATE_NOOP("corvane::texts", "CR の後に LF がありません");
// The longest line taken, in characters.
inline constexpr char kCauseLineTooLongFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "行が %d 文字を超えています");
inline constexpr char kCauseNoColon[] =
    QT_TRANSLATE_NOOP("corvane::texts", "レコードが ':' で始まっていません");
inline constexpr char kCauseEndsInCount[] =
    QT_TRANSLATE_NOOP("corvane::texts", "バイト数の途中で行が終わっています");
inline constexpr char kCauseEndsInAddress[] =
    QT_TRANSLATE_NOOP("corvane::texts", "アドレスの途中で行が終わっています");
inline constexpr char kCauseEndsInType[] =
    QT_TRANSLATE_NOOP("corvane::texts", "レコード種別の途中で行が終わっています");
inline constexpr char kCauseEndsInData[] =
    QT_TRANSLATE_NOOP("corvane::texts", "レコードがバイト数より短くなっています");
inline constexpr char kCauseEndsInChecksum[] =
    QT_TRANSLATE_NOOP("corvane::texts", "チェックサムの途中で行が終わっています");
// The column (from 1) of the character.
inline constexpr char kCauseNotHexDigitFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "%d 桁目の文字が16進数ではありません");
// The checksum the record holds and the one its bytes need.
inline constexpr char kCauseChecksumFormat[] = QT_TRANSLATE_NOOP(
    "corvane::texts", "チェックサムは %02X ですが、このレコードには %02X が必要です");
// The column (from 1) of the first character after the checksum that is no blank.
inline constexpr char kCauseAfterChecksumFormat[] = QT_TRANSLATE_NOOP(
    "corvane::texts",
    "チェックサムの後の %d 桁目に行末以外の文字があります (バイト数が違うか、1行に2つのレコード)");
// The record type.
inline constexpr char kCauseUnknownTypeFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "レコード種別 %02X は Intel HEX にありません");
inline constexpr char kCauseEndWithData[] =
    QT_TRANSLATE_NOOP("corvane::texts", "終了レコード (種別 01) がデータを持っています");
inline constexpr char kCauseBadAddressRecord[] = QT_TRANSLATE_NOOP(
    "corvane::texts", "アドレスレコード (種別 02, 04) はアドレス 0000 に 2 バイトだけを持ちます");
inline constexpr char kCauseBadStartRecord[] = QT_TRANSLATE_NOOP(
    "corvane::texts",
    "開始アドレスレコード (種別 03, 05) はアドレス 0000 に 4 バイトだけを持ちます");
inline constexpr char kCauseSecondStartRecord[] =
    QT_TRANSLATE_NOOP("corvane::texts", "開始アドレスレコードが2つ目です");
// The byte address, in hex.
inline constexpr char kCauseOddAddressFormat[] = QT_TRANSLATE_NOOP(
    "corvane::texts", "バイトアドレス %04Xh は奇数です: 語は偶数アドレスから2バイトずつです");
// The byte count.
inline constexpr char kCauseOddCountFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "バイト数 %d は奇数です: 最後のバイトは語の半分です");
// The word address.
inline constexpr char kCauseWordTwiceFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "語 %04Xh は前のレコードが既に与えています");
// The word's address and the word.
inline constexpr char kCauseWordTooWideFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "語 %04Xh の値 %04Xh は 14 ビットを超えています");
// The ID word's address and the word.
inline constexpr char kCauseIdTooWideFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "ID 語 %04Xh の値 %04Xh は 14 ビットを超えています");
// The image's last word address.
inline constexpr char kCauseTooMuchData1Format[] =
    QT_TRANSLATE_NOOP("corvane::texts", "レコードの語が %04Xh を超えています");
// The word address and the part's number of program words.
inline constexpr char kCauseTooMuchData2Format[] =
    QT_TRANSLATE_NOOP("corvane::texts", "語 %04Xh は PIC のプログラムメモリ (%d 語) の外です");
inline constexpr char kCauseNoEndRecord[] = QT_TRANSLATE_NOOP(
    "corvane::texts", "終了レコード (:00000001FF) の前でファイルが終わっています");
inline constexpr char kCauseNoRecord[] =
    QT_TRANSLATE_NOOP("corvane::texts", "ファイルにデータレコードがありません");
inline constexpr char kCauseOnlyAboveImage[] = QT_TRANSLATE_NOOP(
    "corvane::texts", "ファイルの語はすべてプログラムメモリの上 (コンフィグ領域) にあります");

// ---------------------------------------------------------------------------------------------
// Configuration word editor: the configuration button's caption.
// ---------------------------------------------------------------------------------------------

// The encoded configuration word, four upper-case hex digits: " FCC8 h ".
inline constexpr char kConfigCaptionFormat[] = " %04X h ";

// Beside the configuration button after a read-back: whether the part's code-protect bits
// protect its program memory. The editor's word never protects; these tell what the part holds.
inline constexpr char kCodeProtectOn[] = QT_TRANSLATE_NOOP("corvane::texts", "ｺｰﾄﾞﾌﾟﾛﾃｸﾄ ｵﾝ");
inline constexpr char kCodeProtectOff[] = QT_TRANSLATE_NOOP("corvane::texts", "ｺｰﾄﾞﾌﾟﾛﾃｸﾄ ｵﾌ");
// The same label after a read-back of an erased part, whose word the editor does not take.
inline constexpr char kErasedPartLabel[] = QT_TRANSLATE_NOOP("corvane::texts", "ﾌﾞﾗﾝｸ");
// Added to the tool tip below, which gives the word.
inline constexpr char kErasedPartDetail[] =
    QT_TRANSLATE_NOOP("corvane::texts", "消去されたままの PIC です: エディタの値はそのままです");
// Their tool tip: the 14 bits the part holds, code-protect bits included.
inline constexpr char kPartConfigWordFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "PIC のコンフィグワード: %04Xh");
// Added to it for a protected part.
inline constexpr char kCodeProtectedDetail[] = QT_TRANSLATE_NOOP(
    "corvane::texts", "プログラムメモリはコードプロテクトされています: 読み出しも照合もできません");

// The port dialog's timing display: the TimingCount in decimal.
inline constexpr char kTimingDisplayFormat[] = "SS- %d";

// ---------------------------------------------------------------------------------------------
// Write and verify: headings and report lines of the write dialog.
// ---------------------------------------------------------------------------------------------

// The file could be opened at the set-up: its short name follows in the report line.
inline constexpr char kFileNameHeading[] = "File Name";
// The file could not be opened at the set-up.
inline constexpr char kErrReportHeading[] = "Err Report";
// "There is no file": the report line when the file cannot be opened at the set-up.
inline constexpr char kFileMissing[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ファイルが有りません]");
// The load failed: the report line holds the loader's message.
inline constexpr char kFileErrHeading[] = "File Err Report";
// A word or the configuration word did not take its value within 25 pulses.
inline constexpr char kWriteErrHeading[] = "Write Err Report";
// A word or the configuration word read back differs after the power cycle.
inline constexpr char kVerifyErrHeading[] = "Verify Err Report";
// Everything programmed and verified; the report line keeps the short name.
inline constexpr char kWriteOkHeading[] = "File Name (Write Ok)";
// The verify alone (the command-line tool's, the verify dialog's) found the part equal to the file.
inline constexpr char kVerifyOkHeading[] = "File Name (Verify Ok)";
// Word address, expected (encoded) word, word read back.
inline constexpr char kWordReportFormat[] = "[%04Xh]-[%04Xh - %04Xh]";
// Encoded configuration word, word read back (two blanks after "Config").
inline constexpr char kConfigReportFormat[] = "[Config  %04Xh - %04Xh]";
// The detail of a write refused before its first pulse, for a word the file gives: word address
// (2007h for the configuration word), the encoded word wanted, what the part holds there, what it
// would read after the tries.
inline constexpr char kPrecheckDetailFormat[] =
    "pre-write check: word %04Xh needs %04Xh, but the part holds %04Xh there, whose 0 bits no "
    "pulse can set again: it would read %04Xh after programming; no pulse was given. Use an "
    "erased part";
// The same for a word the file leaves empty: word address, why it is empty (one of the three
// below), what the part holds there.
inline constexpr char kPrecheckEmptyDetailFormat[] =
    "pre-write check: the file leaves word %04Xh empty (%s), so the part must hold it erased "
    "(FFFFh), but it holds %04Xh: another program's data would stay in the part; no pulse was "
    "given. Use an erased part";
inline constexpr char kPrecheckInGap[] = "a gap between the file's words";
inline constexpr char kPrecheckAboveHighest[] = "above the file's last word";
inline constexpr char kPrecheckIdLeftOut[] = "an ID word this write does not program";
// Beside a report's encoded words (parity in bits 1..0), the 14-bit words as an assembler's
// listing shows them: word address, the file's word ("none" where it gives none), the part's
// ("erased" for FFFFh).
inline constexpr char kListingWordsFormat[] = "as listed: word %04X: the file's %s, the part's %s";
// The same for the configuration word: as __CONFIG gives it, and the part's.
inline constexpr char kListingConfigFormat[] = "as listed: __CONFIG %s, the part's %s";
inline constexpr char kListingNoWord[] = "none";
inline constexpr char kListingErased[] = "erased";
// Beside a word report whose two words differ only in their parity bits (1..0): the bits the
// file's word encodes to and the bits the part gives, each as two binary digits.
inline constexpr char kParityOnlyDetailFormat[] = QT_TRANSLATE_NOOP(
    "corvane::texts",
    "パリティビット (1..0) だけが違います: ファイルの語の符号は %s、PIC は %s を返します。"
    "PIC のセルは正しい符号語ではありません (別のプログラムのビットが重なっています)");
// A verify of the whole program memory: beside the report of a word above the file's last one
// (the erased word wanted, the word read), the file's last word address and that word's address.
inline constexpr char kBeyondFileDetailFormat[] = QT_TRANSLATE_NOOP(
    "corvane::texts",
    "ファイルの語は %04Xh までですが、PIC は %04Xh に消去されていない語を持っています: "
    "別のプログラムのデータが残っています (書き込みはこの PIC を拒否します)");
// A verify that met a code-protected part: the protected program words cannot be read back, so
// they cannot be verified. The report line gives the protected range.
inline constexpr char kCodeProtectedReportFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[保護 %04Xh-%04Xh 照合不可]");
// The detail behind it (and behind the read's refusal): the configuration word's 14 bits, the
// protected range, what the part gives there.
inline constexpr char kCodeProtectedDetailFormat[] = QT_TRANSLATE_NOOP(
    "corvane::texts",
    "PIC のコンフィグワード %04Xh はプログラムメモリ %04Xh-%04Xh をコードプロテクトしています: "
    "PIC はそこで %04Xh を返し、書き込まれたプログラムを読み出すことも照合することもできません");
// The write dialog's configuration display, between "Config Reg = [ " and "]".
inline constexpr char kConfigDisplayFormat[] = "%04X h";

// ---------------------------------------------------------------------------------------------
// Blank check: the report line of the blank check dialog.
// ---------------------------------------------------------------------------------------------

// "Blank check": the report line before the check runs.
inline constexpr char kBlankCheckTitle[] = QT_TRANSLATE_NOOP("corvane::texts", "ブランクチェック");
// A program word is not erased: its address and the 16 bits read (one hyphen).
inline constexpr char kBlankWordReportFormat[] = "Err [%04X h] - [%04X h]";
// The configuration word has a data bit 0: the word read with bits 1..0 set (two hyphens).
inline constexpr char kBlankConfigReportFormat[] = "Err [Config] -- [%04X h]";
// Beside those reports, the part's 14 bits as a listing shows them: word address and word; the
// configuration word as __CONFIG gives it.
inline constexpr char kBlankWordListingFormat[] = "as listed: word %04X: the part's %04X";
inline constexpr char kBlankConfigListingFormat[] = "as listed: the part's __CONFIG %04X";
// In front of those details: the check's verdict in words, beside the report's numbers.
inline constexpr char kNotBlankDetail[] = "not blank: ";
// "Blank check Ok": an ordinary blank, then the full-width letters.
inline constexpr char kBlankCheckOk[] =
    QT_TRANSLATE_NOOP("corvane::texts", "ブランクチェック Ｏｋ");

// ---------------------------------------------------------------------------------------------
// Port: why a run could not drive the port.
// ---------------------------------------------------------------------------------------------

// The port cannot be driven; no device call was made. The report line says why in short, and the
// whole reason (cause and fix) goes where the front end shows detail. In English: "CORVLINK_PORT
// error", "port: no permission", "port busy", "no such port", "port: kernel lockdown", "port
// refused", "simulated part file error", "port not supported", "port: system error", "port error
// N" (a code this program does not know).
inline constexpr char kPortErrHeading[] = "Port Err Report";
inline constexpr char kPortBadSetting[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[CORVLINK_PORT 異常]");
inline constexpr char kPortNoPermission[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ポート使用権限なし]");
inline constexpr char kPortBusy[] = QT_TRANSLATE_NOOP("corvane::texts", "[ポート使用中]");
inline constexpr char kPortNoDevice[] = QT_TRANSLATE_NOOP("corvane::texts", "[ポートが有りません]");
inline constexpr char kPortLockedDown[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ロックダウンで使用不可]");
inline constexpr char kPortRefused[] = QT_TRANSLATE_NOOP("corvane::texts", "[ポート拒否]");
inline constexpr char kPortSimFile[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[シミュレータファイル異常]");
inline constexpr char kPortUnsupported[] = QT_TRANSLATE_NOOP("corvane::texts", "[未対応のポート]");
inline constexpr char kPortSystemError[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ポート システム異常]");
inline constexpr char kPortErrorCodeFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ポート異常 %d]");

// ---------------------------------------------------------------------------------------------
// Reading a part into a file (the command-line tool, the read dialog).
// ---------------------------------------------------------------------------------------------

// The part was read and the file written; the report line shows the file's short name.
inline constexpr char kReadOkHeading[] = "File Name (Read Ok)";
// "File exists": the file exists and overwriting was not asked for.
inline constexpr char kReadFileExists[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ファイルが有ります]");
// The detail behind it: the file's path, the option that overwrites it.
inline constexpr char kReadFileExistsDetailFormat[] = "%s exists; give %s to overwrite it";
// "Cannot write file": the file could not be written; the old file, if any, is intact.
inline constexpr char kReadFileUnwritable[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[ファイル書き込み不可]");
// The detail behind it: the file's path, the system's reason.
inline constexpr char kReadFileUnwritableDetailFormat[] = "cannot write %s: %s";
// The command-line tool's read or read-config got a configuration word that no part gives.
inline constexpr char kReadErrHeading[] = "Read Err Report";
// A read of a code-protected part gives no file: the protected range (the detail is
// kCodeProtectedDetailFormat).
inline constexpr char kReadProtectedReportFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[保護 %04Xh-%04Xh 読出不可]");
// A read whose cells are not all codewords gives no file: the first such word's address.
inline constexpr char kReadNotCodewordReportFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[パリティ異常 %04Xh]");
// The detail behind it: how many words, then the list of them ("0086h (0219h)": address and the
// 16 bits read), at most kNotCodewordsListed of them.
inline constexpr char kReadNotCodewordDetailFormat[] = QT_TRANSLATE_NOOP(
    "corvane::texts",
    "%d 語が 14 ビット語の正しい符号ではありません (パリティビットがデータと合いません: "
    "別のプログラムのビットが重なったセル)。ファイルは書き込みませんでした: %s");
inline constexpr int kNotCodewordsListed = 16;
// "No answer": the configuration word as read (bits 1..0 not both 1: no part drove the line).
inline constexpr char kNoPartReportFormat[] =
    QT_TRANSLATE_NOOP("corvane::texts", "[Config  %04Xh: 応答なし]");
// The detail behind it: the word read, why no part gives it (the highest and the lowest of the bits
// the part reads as 1, 1..0), what to do.
inline constexpr char kNoPartDetailFormat[] = QT_TRANSLATE_NOOP(
    "corvane::texts",
    "コンフィグワードの読み出し値は %04Xh ですが、PIC は必ずビット %d..%d を 1 で返します: "
    "PIC が応答していません。アダプタのソケットに PIC を入れ、ケーブルと電源を確認してください");

// ---------------------------------------------------------------------------------------------
// A batch of parts (the command-line tool's batch): the question before each part, one line per
// part, the summary at the end.
// ---------------------------------------------------------------------------------------------

// The part's number; asked on stderr, answered with a line on stdin.
inline constexpr char kBatchAskFormat[] =
    "part %d: insert it and press Enter (q Enter ends the batch)";
// Part number, serial ("0x0003", "0x0003 (given back)", "none"), outcome ("ok", "refused",
// "failed", "stopped by SIGINT"), seconds.
inline constexpr char kBatchPartFormat[] = "part %d: serial %s, %s, %.2f s";
// Several sockets: the first and the last part number of the set, the sockets (the question), and
// each part's line as above with its socket after its number.
inline constexpr char kBatchAskSocketsFormat[] =
    "parts %d to %d: insert them in sockets 1 to %d and press Enter (socket numbers, such as 1 3, "
    "and Enter for only those sockets; q Enter ends the batch)";
inline constexpr char kBatchSocketPartFormat[] = "part %d, socket %d: serial %s, %s, %.2f s";
// The summary: parts, "part" or "parts", the parts that wrote Ok ...
inline constexpr char kBatchSummaryFormat[] = "%d %s: %d ok";
// ... then for each other outcome its count, name and parts ("part 7: Verify Err Report") ...
inline constexpr char kBatchSummaryOutcomeFormat[] = ", %d %s (%s)";
// ... and the serials used: the first and the last, the one, or none.
inline constexpr char kBatchSummarySerialsFormat[] = ", serials %s-%s";
inline constexpr char kBatchSummarySerialFormat[] = ", serial %s";
inline constexpr char kBatchSummaryNoSerial[] = ", no serial used";

// ---------------------------------------------------------------------------------------------
// The pulse watch: a part whose longest programming pulse passed the bound.
// ---------------------------------------------------------------------------------------------

// After a part's outcome on its batch line: the longest pulse ("4.1 ms").
inline constexpr char kPulseStretchedNoteFormat[] = "pulses stretched: longest %s";
// The detail, with the advice: the longest pulse ("4.1 ms"), the bound in microseconds.
inline constexpr char kPulseStretchedDetailFormat[] =
    "programming pulses stretched: the longest lasted %s, more than the %d us allowed for the "
    "100 us pulse; the machine held the program up in the middle of its pulses. Program on a "
    "quiet machine (no builds, backups or video meanwhile), or through a USB FTDI cable, which "
    "clocks its pulses itself";

// ---------------------------------------------------------------------------------------------
// Every message above fits a report line whole.
// ---------------------------------------------------------------------------------------------

constexpr bool FitsReportLine(std::string_view text) {
  return text.size() <= ReportText::kMaxBytes;
}

// The size of a format's text filled in at its widest: a %04X holds four hex digits (the words
// shown are 16 bits), a %d eleven places ("-2147483648").
constexpr std::size_t FilledSize(std::string_view format) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format.substr(i, 4) == "%04X") {
      size += 4;
      i += 3;
    } else if (format.substr(i, 2) == "%d") {
      size += 11;
      i += 1;
    } else {
      ++size;
    }
  }
  return size;
}

constexpr bool FilledFitsReportLine(std::string_view format) {
  return FilledSize(format) <= ReportText::kMaxBytes;
}
static_assert(FilledSize("[%04Xh] %d") == 19);

static_assert(
    FitsReportLine(kHardTrouble) && FitsReportLine(kReadError) && FitsReportLine(kNoLineFeed) &&
    FitsReportLine(kLineTooLong) && FitsReportLine(kNoColon) && FitsReportLine(kFileFault1) &&
    FitsReportLine(kFileFault2) && FitsReportLine(kFileFault4) && FitsReportLine(kFileFault5) &&
    FitsReportLine(kFileFault6) && FitsReportLine(kFileFault7) && FitsReportLine(kFileFault8) &&
    FitsReportLine(kFileFault9) && FitsReportLine(kFileFault10) && FitsReportLine(kNotHexDigit) &&
    FitsReportLine(kChecksum) && FitsReportLine(kBadRecordType) && FitsReportLine(kNoData1) &&
    FitsReportLine(kNoData2) && FitsReportLine(kTooMuchData1) && FitsReportLine(kTooMuchData2) &&
    FitsReportLine(kNoEndRecord) && FilledFitsReportLine(kOddAddressFormat) &&
    FilledFitsReportLine(kOddCountFormat) && FilledFitsReportLine(kWordTwiceFormat) &&
    FilledFitsReportLine(kWordTooWideFormat) && FilledFitsReportLine(kFileTooBigFormat) &&
    FilledFitsReportLine(kStreamTooBigFormat) && FitsReportLine(kIsDirectory) &&
    FitsReportLine(kIsCharDevice) && FitsReportLine(kIsBlockDevice) && FitsReportLine(kIsSocket) &&
    FitsReportLine(kIsTerminal));
static_assert(FitsReportLine(kFileMissing) && FitsReportLine(kBlankCheckOk) &&
              FitsReportLine(kBlankCheckTitle) && FitsReportLine(kPortBadSetting) &&
              FitsReportLine(kPortNoPermission) && FitsReportLine(kPortBusy) &&
              FitsReportLine(kPortNoDevice) && FitsReportLine(kPortLockedDown) &&
              FitsReportLine(kPortRefused) && FitsReportLine(kPortSimFile) &&
              FitsReportLine(kPortUnsupported) && FitsReportLine(kPortSystemError) &&
              FilledFitsReportLine(kPortErrorCodeFormat) && FitsReportLine(kReadFileExists) &&
              FitsReportLine(kReadFileUnwritable) && FitsReportLine(kReadErrHeading) &&
              FilledFitsReportLine(kCodeProtectedReportFormat) &&
              FilledFitsReportLine(kReadProtectedReportFormat) &&
              FilledFitsReportLine(kReadNotCodewordReportFormat) &&
              FilledFitsReportLine(kNoPartReportFormat));

// The too-wide word's report gives the word width of every listed part in two digits.
constexpr bool WordTooWideNamesThePartsBits() {
  const std::string_view text = kWordTooWideFormat;
  for (const corvlink::PartDescription* part : corvlink::kParts) {
    const int bits = part->word_bits();
    if (!(bits >= 10 && bits <= 99 && text.size() > 3 && text[0] == '[' &&
          text[1] == '0' + bits / 10 && text[2] == '0' + bits % 10)) {
      return false;
    }
  }
  return true;
}
static_assert(WordTooWideNamesThePartsBits());

// The details' Japanese forms, for the desktop program's Japanese face (texts::Detail); the same
// conversions in the same order as the English.
struct DetailFace {
  std::string_view english;
  std::string_view japanese;
};
inline constexpr DetailFace kDetailFaces[] = {
    {kPrecheckDetailFormat,
     "書き込み前の確認: ワード %04Xh には %04Xh が要りますが、PIC はそこに %04Xh を持っています。"
     "その 0 のビットはパルスで 1 に戻せないので、書き込み後は %04Xh になります。パルスは与えて"
     "いません。消去された PIC を使ってください"},
    {kPrecheckEmptyDetailFormat,
     "書き込み前の確認: ファイルはワード %04Xh を空けています (%s)。そこは消去されたまま "
     "(FFFFh) でなければなりませんが、PIC は %04Xh を持っています: 別のプログラムのデータが "
     "PIC に残ります。パルスは与えていません。消去された PIC を使ってください"},
    {kPrecheckInGap, "ファイルのワードの間のすき間"},
    {kPrecheckAboveHighest, "ファイルの最後のワードより後"},
    {kPrecheckIdLeftOut, "この書き込みが書かない ID ワード"},
    {kListingWordsFormat, "リスト表記: ワード %04X: ファイル %s、PIC %s"},
    {kListingConfigFormat, "リスト表記: __CONFIG ファイル %s、PIC %s"},
    {kListingNoWord, "なし"},
    {kListingErased, "消去状態"},
    {kBlankWordListingFormat, "リスト表記: ワード %04X: PIC %04X"},
    {kBlankConfigListingFormat, "リスト表記: PIC の __CONFIG %04X"},
    {kNotBlankDetail, "ブランクではありません: "},
    {kPulseStretchedDetailFormat,
     "書き込みパルスが伸びました: 最長 %s で、100 us のパルスに許す %d us を超えています。"
     "パルスの途中でこの PC がプログラムを止めました。負荷のない PC で (ビルド、バックアップ、"
     "動画を止めて) 書き込むか、パルスを自分で刻む USB FTDI ケーブルを使ってください"},
};

}  // namespace corvane::texts
