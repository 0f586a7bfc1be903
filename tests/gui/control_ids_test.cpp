// The widget ids of the desktop program, as control_ids.h names them and the templates number them:
// every name of the header stands in the table below, every row of the table is a widget of its
// template with that id, and every widget of a template that has an id has its row, so no test
// and no dialog needs a bare number.
#include "control_ids.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "port_table.h"

namespace corvane {
namespace {

struct Named {
  std::string name;  // as the header spells it, with its namespace
  int id;
  std::string widget;  // the widget's objectName in the template
};
#define CORVANE_NAMED(space, constant, widget) \
  Named { #space "::" #constant, space::constant, widget }

struct Template {
  std::string file;  // in app/shell
  std::vector<Named> controls;
};

std::vector<Named> RunControls(bool heading, bool config) {
  std::vector<Named> controls = {
      CORVANE_NAMED(run_dialog_ids, kStartButton, "startButton"),
      CORVANE_NAMED(run_dialog_ids, kFinishButton, "finishButton"),
      CORVANE_NAMED(run_dialog_ids, kReportLine, "reportLine"),
      CORVANE_NAMED(run_dialog_ids, kProgressBar, "progressBar"),
  };
  if (heading) controls.push_back(CORVANE_NAMED(run_dialog_ids, kHeadingLine, "headingLine"));
  if (config) controls.push_back(CORVANE_NAMED(run_dialog_ids, kConfigDisplay, "configDisplay"));
  return controls;
}

std::vector<Template> Templates() {
  std::vector<Template> templates = {
      {"main_dialog.ui",
       {CORVANE_NAMED(main_window_ids, kFinishButton, "finishButton"),
        CORVANE_NAMED(main_window_ids, kPathBox, "pathBox"),
        CORVANE_NAMED(main_window_ids, kFileButton, "fileButton"),
        CORVANE_NAMED(main_window_ids, kWriteButton, "writeButton"),
        CORVANE_NAMED(main_window_ids, kBlankCheckButton, "blankCheckButton"),
        CORVANE_NAMED(main_window_ids, kOscHs, "oscHs"),
        CORVANE_NAMED(main_window_ids, kOscXt, "oscXt"),
        CORVANE_NAMED(main_window_ids, kOscRc, "oscRc"),
        CORVANE_NAMED(main_window_ids, kOscLp, "oscLp"),
        CORVANE_NAMED(main_window_ids, kPowerUpTimerBox, "powerUpTimerBox"),
        CORVANE_NAMED(main_window_ids, kWatchdogTimerBox, "watchdogTimerBox"),
        CORVANE_NAMED(main_window_ids, kBrownOutResetBox, "brownOutResetBox"),
        CORVANE_NAMED(main_window_ids, kParityCheckBox, "parityCheckBox"),
        CORVANE_NAMED(main_window_ids, kPortButton, "portButton"),
        CORVANE_NAMED(main_window_ids, kConfigButton, "configButton"),
        CORVANE_NAMED(main_window_ids, kCodeProtectLabel, "codeProtectLabel")}},
      {"write_dialog.ui", RunControls(true, true)},
      {"read_part_dialog.ui", RunControls(true, false)},
      {"verify_dialog.ui", RunControls(true, true)},
      {"blank_check_dialog.ui", RunControls(false, false)},
      {"port_dialog.ui",
       {CORVANE_NAMED(port_dialog_ids, kApplyButton, "applyButton"),
        CORVANE_NAMED(port_dialog_ids, kFinishButton, "finishButton"),
        CORVANE_NAMED(port_dialog_ids, kTimingDisplay, "timingDisplay"),
        CORVANE_NAMED(port_dialog_ids, kPort0278, "port0278"),
        CORVANE_NAMED(port_dialog_ids, kPort0378, "port0378"),
        CORVANE_NAMED(port_dialog_ids, kPort03BC, "port03BC"),
        CORVANE_NAMED(port_dialog_ids, kPort0040, "port0040"),
        CORVANE_NAMED(port_dialog_ids, kPort0140, "port0140"),
        CORVANE_NAMED(port_dialog_ids, kOtherPortsList, "otherPorts")}},
      {"about_dialog.ui", {CORVANE_NAMED(about_dialog_ids, kOkButton, "okButton")}},
  };
  auto& write = templates[1].controls;
  write.push_back(CORVANE_NAMED(write_dialog_ids, kRsModeBox, "rsModeBox"));
  write.push_back(CORVANE_NAMED(write_dialog_ids, kConfigBox, "configBox"));
  write.push_back(CORVANE_NAMED(write_dialog_ids, kIdWordsBox, "idWordsBox"));
  templates[3].controls.push_back(
      CORVANE_NAMED(verify_dialog_ids, kConfigSourceLabel, "configSourceLabel"));
  return templates;
}

QString ShellFile(const std::string& name) {
  return QStringLiteral(CORVANE_SOURCE_DIR "/app/shell/") + QString::fromStdString(name);
}

// The widgets of a template that carry a controlId, by objectName.
std::map<std::string, int> IdsOfTemplate(const std::string& file) {
  QFile ui(ShellFile(file));
  EXPECT_TRUE(ui.open(QIODevice::ReadOnly)) << file;
  QXmlStreamReader xml(&ui);
  std::map<std::string, int> ids;
  std::vector<std::string> widgets;  // the widgets open around the reader
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
      widgets.push_back(xml.attributes().value("name").toString().toStdString());
    } else if (xml.isEndElement() && xml.name() == QLatin1String("widget")) {
      widgets.pop_back();
    } else if (xml.isStartElement() && xml.name() == QLatin1String("property") &&
               xml.attributes().value("name") == QLatin1String("controlId")) {
      EXPECT_TRUE(xml.readNextStartElement()) << file;
      bool number = false;
      const int id = xml.readElementText().toInt(&number);
      EXPECT_TRUE(number) << file;
      EXPECT_FALSE(widgets.empty()) << file;
      if (!widgets.empty()) {
        EXPECT_TRUE(ids.emplace(widgets.back(), id).second) << widgets.back();
      }
    }
  }
  EXPECT_FALSE(xml.hasError()) << file << ": " << xml.errorString().toStdString();
  return ids;
}

TEST(ControlIds, EveryTemplateHasItsRows) {
  const QStringList files = QDir(ShellFile("")).entryList({"*.ui"}, QDir::Files, QDir::Name);
  std::set<std::string> listed;
  for (const Template& t : Templates()) listed.insert(t.file);
  std::set<std::string> found;
  for (const QString& file : files) found.insert(file.toStdString());
  EXPECT_EQ(found, listed) << "a template without its rows, or rows of no template";
}

TEST(ControlIds, EveryNameIsItsWidgetsIdAndEveryIdHasAName) {
  for (const Template& t : Templates()) {
    std::map<std::string, int> ids = IdsOfTemplate(t.file);
    EXPECT_FALSE(ids.empty()) << t.file;
    for (const Named& named : t.controls) {
      const auto widget = ids.find(named.widget);
      if (widget == ids.end()) {
        ADD_FAILURE() << t.file << " has no widget " << named.widget << " with a controlId ("
                      << named.name << ")";
        continue;
      }
      EXPECT_EQ(widget->second, named.id) << t.file << ": " << named.widget << ", " << named.name;
      ids.erase(widget);
    }
    for (const auto& [widget, id] : ids) {
      ADD_FAILURE() << t.file << ": " << widget << " (" << id << ") has no name in control_ids.h";
    }
  }
}

TEST(ControlIds, EveryNameOfTheHeaderHasItsRow) {
  QFile header(ShellFile("control_ids.h"));
  ASSERT_TRUE(header.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(header.readAll());
  std::map<std::string, int> rows;
  for (const Template& t : Templates()) {
    for (const Named& named : t.controls) rows.emplace(named.name, named.id);
  }
  // Each "namespace x_ids {" opens the names that follow it.
  static const QRegularExpression line(
      QStringLiteral(R"(namespace (\w+_ids) \{|inline constexpr int (k\w+) = (\d+);)"));
  std::string space;
  std::size_t names = 0;
  for (auto it = line.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (match.hasCaptured(1)) {
      space = match.captured(1).toStdString();
      continue;
    }
    ASSERT_FALSE(space.empty()) << match.captured(0).toStdString();
    ++names;
    const std::string name = space + "::" + match.captured(2).toStdString();
    const auto row = rows.find(name);
    if (row == rows.end()) {
      ADD_FAILURE() << name << " names no widget of a template";
      continue;
    }
    EXPECT_EQ(row->second, match.captured(3).toInt()) << name;
  }
  EXPECT_EQ(names, rows.size()) << "the header's names, read as the test reads them";
}

TEST(ControlIds, EveryOptionHasItsBox) {
  EXPECT_EQ(OptionControlId(ConfigOption::kPowerUpTimer), main_window_ids::kPowerUpTimerBox);
  EXPECT_EQ(OptionControlId(ConfigOption::kWatchdogTimer), main_window_ids::kWatchdogTimerBox);
  EXPECT_EQ(OptionControlId(ConfigOption::kBrownOutReset), main_window_ids::kBrownOutResetBox);
  EXPECT_EQ(OptionControlId(ConfigOption::kParityCheck), main_window_ids::kParityCheckBox);
}

TEST(ControlIds, EveryPortOfTheTableHasItsRadioButton) {
  const struct {
    int address;
    int id;
  } cases[] = {{0x278, port_dialog_ids::kPort0278},
               {0x378, port_dialog_ids::kPort0378},
               {0x3BC, port_dialog_ids::kPort03BC},
               {0x40, port_dialog_ids::kPort0040},
               {0x140, port_dialog_ids::kPort0140}};
  ASSERT_EQ(std::size(cases), kPortTable.size());
  for (const auto& c : cases) EXPECT_EQ(PortControlId(c.address), c.id) << std::hex << c.address;
  // Not one of the five: a card's port, a neighbour of one of the five, nothing.
  for (const int address : {0xD010, 0x379, 0x3BD, 0x41, 0, -1}) {
    EXPECT_EQ(PortControlId(address), 0) << std::hex << address;
  }
}

}  // namespace
}  // namespace corvane
