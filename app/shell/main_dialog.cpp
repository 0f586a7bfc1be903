#include "main_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolTip>
#include <cstdlib>

#include <corvlink.h>

#include "about_dialog.h"
#include "bench_record.h"
#include "blank_check_dialog.h"
#include "calibration.h"
#include "config_choice.h"
#include "config_readback.h"
#include "face.h"
#include "file_look.h"
#include "hex_loader.h"
#include "memory_window.h"
#include "my_file.h"
#include "part_choice.h"
#include "part_options_dialog.h"
#include "port_dialog.h"
#include "port_setting.h"
#include "pulse_watch.h"
#include "read_part_dialog.h"
#include "recent_files_menu.h"
#include "report_lines.h"
#include "run_view.h"
#include "settings.h"
#include "shell_setup.h"
#include "text_catalogue.h"
#include "text_fit.h"
#include "ui_main_dialog.h"
#include "verify_dialog.h"
#include "write_dialog.h"

#include <filesystem>

namespace corvane {
namespace {

// Whether CORVLINK_PORT names the backend: then it stands before the port dialog's cable or chip.
bool PortVariableSet() {
  const char* environment = std::getenv("CORVLINK_PORT");
  return environment != nullptr && *environment != '\0';
}

QString RunFileDialog(MyFile& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

MainDialog::MainDialog(Device& device, Calibration calibrate, QWidget* parent)
    : QDialog(parent), ui_(new Ui::MainDialog), device_(device), run_file_dialog_(RunFileDialog) {
  ui_->setupUi(this);
  // A picture control takes its bitmap's size, with its sunken edge around it.
  const int edge = 2 * ui_->bitmapLabel->frameWidth();
  ui_->bitmapLabel->resize(ui_->bitmapLabel->pixmap().size() + QSize(edge, edge));
  SetShownTexts(ui_->configButton, texts::kConfigCaptions);
  SetShownTexts(ui_->codeProtectLabel, texts::kCodeProtectTexts);
  FinishTemplateDialog(this);
  setWindowIcon(QIcon(QStringLiteral(":/corvane/icon132.png")));

  connect(ui_->fileButton, &QPushButton::clicked, this, &MainDialog::ChooseFile);
  connect(ui_->pathBox, &QLineEdit::textChanged, this, &MainDialog::OnPathChanged);
  connect(ui_->writeButton, &QPushButton::clicked, this, &MainDialog::OpenWriteDialog);
  connect(ui_->blankCheckButton, &QPushButton::clicked, this, &MainDialog::OpenBlankCheckDialog);
  connect(ui_->portButton, &QPushButton::clicked, this, &MainDialog::OpenPortDialog);
  connect(ui_->configButton, &QPushButton::clicked, this, &MainDialog::ReadBackConfig);
  connect(ui_->finishButton, &QPushButton::clicked, this, &QDialog::reject);
  oscillators_ = new QButtonGroup(this);
  oscillators_->addButton(ui_->oscHs, static_cast<int>(Oscillator::kHS));
  oscillators_->addButton(ui_->oscXt, static_cast<int>(Oscillator::kXT));
  oscillators_->addButton(ui_->oscRc, static_cast<int>(Oscillator::kRC));
  oscillators_->addButton(ui_->oscLp, static_cast<int>(Oscillator::kLP));
  connect(oscillators_, &QButtonGroup::idClicked, this, &MainDialog::OnOscillatorClicked);
  for (QAbstractButton* box : {static_cast<QAbstractButton*>(ui_->powerUpTimerBox),
                               static_cast<QAbstractButton*>(ui_->watchdogTimerBox),
                               static_cast<QAbstractButton*>(ui_->brownOutResetBox),
                               static_cast<QAbstractButton*>(ui_->parityCheckBox)}) {
    connect(box, &QAbstractButton::clicked, this, &MainDialog::OnOptionClicked);
  }

  // No default button: Enter with the focus off the buttons does nothing, so no button may look as
  // if Enter pressed it. Enter on a button clicks that button (keyPressEvent).
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  // The calibration sleeps a second before it counts, so its count falls after the window has
  // shown; the figure comes back to this thread as a queued call.
  BackgroundCalibration::Run run;
  if (calibrate) {
    run = [calibrate = std::move(calibrate)](const std::function<void(int)>&) {
      return calibrate();
    };
  } else {
    run = [](const std::function<void(int)>& sleep) { return CalibrateTiming(sleep); };
  }
  calibration_ = std::make_unique<BackgroundCalibration>(std::move(run), [this] {
    QMetaObject::invokeMethod(this, &MainDialog::TakeTimingCount, Qt::QueuedConnection);
  });

  bench_ = new BenchRecord(DesktopJournalFile(), this);
  checksum_label_ = new QLabel(this);
  count_label_ = new QLabel(this);
  PlaceStripLabels(ui_->pathBox, ui_->fileButton, checksum_label_, count_label_);
  count_label_->setText(bench_->CountText());
  connect(bench_, &BenchRecord::CountsChanged, this,
          [this] { count_label_->setText(bench_->CountText()); });

  // The rest of the set-up, in this order, before the window shows.
  ui_->writeButton->setEnabled(false);
  const Settings settings;
  // The part the port dialog chose at an earlier start; the PIC16C715 when none was, or when the
  // name stored is of no part offered now.
  const QByteArray stored_part = settings.PartName().toUtf8();
  const corvlink::PartDescription* part = FindChoosablePart(stored_part.toStdString());
  // A simulated part that CORVLINK_PORT names (sim:FILE,part=NAME) is the part in the socket.
  if (const char* environment = std::getenv("CORVLINK_PORT"); environment != nullptr) {
    const corvlink::ParsedPortSetting parsed = corvlink::ParsePortSetting(environment);
    if (parsed.setting && parsed.setting->kind == corvlink::PortSetting::Kind::kSim &&
        parsed.setting->sim.part != nullptr) {
      part = parsed.setting->sim.part;
    }
  }
  SetPart(part != nullptr ? *part : corvlink::kPic16c715);
  context_.port_address = settings.Port();
  // A cable or chip applied in the port dialog, unless CORVLINK_PORT names the backend for this
  // start: the port in force is then the parallel port the settings hold.
  if (const QString own = settings.PortSetting(); !own.isEmpty() && !PortVariableSet()) {
    SetPortSetting(own);
  }
  if (settings.NoPortApplied()) {
    // The main window is not shown yet: the port dialog stands on the screen alone.
    PortDialog dialog(*this);
    // Once a port is applied the start goes on to the main window.
    connect(&dialog, &PortDialog::PortApplied, &dialog, &QDialog::accept);
    dialog.exec();
  }
  device_.WriterInit(context_.port_address);

  SetUpFileHabits();

  // The first tab stop, as the template orders them.
  ui_->finishButton->setFocus();
}

MainDialog::~MainDialog() = default;

void MainDialog::OpenPartOptions() {
  PartOptionsDialog dialog(config_.word(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::optional<ConfigWord> word = ConfigWord::FromFile(dialog.word());
  if (!word || *word == config_) return;
  config_ = *word;
  config_source_ = ConfigSource::kEditor;
  ShowConfigWord();
  ShowCodeProtection(std::nullopt);
  ShowConfigSource();
}

void MainDialog::SetPart(const corvlink::PartDescription& part) {
  // No line moves: the library only takes the part's description for the runs that follow.
  ChoosePart(part, device_);
  const bool editor = &part == &corvlink::kPic16c715;
  for (QWidget* control : std::initializer_list<QWidget*>{
           ui_->oscHs, ui_->oscXt, ui_->oscRc, ui_->oscLp, ui_->powerUpTimerBox,
           ui_->watchdogTimerBox, ui_->brownOutResetBox, ui_->parityCheckBox}) {
    control->setEnabled(editor);
  }
  SetDefaultConfig();
}

void MainDialog::SetPortSetting(const QString& setting) {
  if (setting == context_.port_setting) return;
  context_.port_setting = setting;
  if (PortVariableSet()) return;
  const QByteArray text = setting.toUtf8();
  // The library switches a part left on off before it lets the old backend go; what the
  // selection answers shows at the next run's port check, as any port's trouble does.
  device_.WriterPortSelect(setting.isEmpty() ? nullptr : text.constData());
}

bool MainDialog::PulsesTimedInForce() const {
  if (const std::optional<bool> timed = device_.PulsesTimed()) return *timed;
  const char* environment = std::getenv("CORVLINK_PORT");
  const QByteArray chosen = context_.port_setting.toUtf8();
  const corvlink::ParsedPortSetting parsed =
      corvlink::ParsePortSetting(environment != nullptr && *environment != '\0' ? environment
                                 : chosen.isEmpty()                             ? nullptr
                                                    : chosen.constData());
  return !parsed.setting || parsed.setting->PulsesTimed();
}

void MainDialog::TakeTimingCount() {
  if (timing_taken_) return;
  const bool waits = !calibration_->Finished();
  if (waits) QApplication::setOverrideCursor(Qt::WaitCursor);
  context_.timing_count = calibration_->Wait();
  if (waits) QApplication::restoreOverrideCursor();
  timing_taken_ = true;
  // The device then times every wait on the clock: a pulse lasts 100 us however fast the
  // counting loop runs during the run, which is not how fast it ran in the calibration.
  device_.WriterTimingSet(context_.timing_count);
  emit TimingCountKnown(context_.timing_count);
}

std::int32_t MainDialog::GetTimingCount() {
  TakeTimingCount();
  return context_.timing_count;
}

bool MainDialog::TimingKnown() {
  if (!timing_taken_ && calibration_->Finished()) TakeTimingCount();
  return timing_taken_;
}

void MainDialog::OnPathChanged() {
  context_.image_path = ui_->pathBox->text().toStdString();
  ui_->writeButton->setEnabled(!ui_->pathBox->text().isEmpty());
  TakeFileConfig(context_.image_path, false);
}

void MainDialog::ChooseFile() {
  MyFile dialog(ui_->pathBox->text(), this);
  const QString path = run_file_dialog_(dialog);
  if (path.isEmpty()) return;
  TakeChosenFile(path);
}

// The path box changes with every key typed: a file's word is taken once when its path appears,
// so a change the user then makes in the editor stays.
void MainDialog::TakeFileConfig(const std::string& path, bool again) {
  path_look_ = LookAtFile(path);
  path_look_path_ = path;
  const FileLook& look = path_look_;
  protecting_file_word_.reset();
  if (look.config_word) {
    std::optional<ConfigWord> word = ConfigWord::FromFile(*look.config_word);
    if (!word) {
      // The editor cannot hold a protecting word; it shows the file's options, and the write
      // asks before it programs the word itself.
      protecting_file_word_ = look.config_word;
      word = ConfigWord::FromFile(*look.config_word | corvane::Part().code_protect_bits);
    }
    if (word && (again || path != config_file_)) {
      config_ = *word;
      config_source_ = ConfigSource::kFile;
      config_file_ = path;
      ShowControls();
      ShowConfigWord();
    }
  }
  ShowConfigSource();
  ShowFileError(false);
}

void MainDialog::ShowConfigSource() {
  QString text;
  QString tip;
  if (protecting_file_word_) {
    text = tr("ﾌｧｲﾙ:保護");
    tip = tr("ファイルのコンフィグワード %1 はコードプロテクトをオンにします: "
             "エディタには取り込みません")
              .arg(Listed(*protecting_file_word_));
  } else if (config_source_ == ConfigSource::kFile && config_file_ == context_.image_path) {
    text = tr("ﾌｧｲﾙの値");
    tip = tr("ファイルのコンフィグワード %1 を取り込みました").arg(Listed(config_.word()));
  }
  // The label beside the configuration button also tells a read-back's code protection: a note
  // of where the word came from replaces that, and clears only its own text.
  QLabel* label = ui_->codeProtectLabel;
  if (!text.isEmpty()) {
    label->setText(text);
    label->setToolTip(tip);
    source_shown_ = true;
  } else if (source_shown_) {
    label->clear();
    label->setToolTip(QString());
    source_shown_ = false;
  }
  ShowFileChecksum();
}

void MainDialog::ShowFileChecksum() {
  if (checksum_label_ == nullptr) return;
  const FileChecksum shown = CheckFile(context_.image_path, config_.word());
  checksum_label_->setText(shown.text);
  checksum_label_->setToolTip(shown.tip);
  if (memory_ != nullptr) {
    memory_->SetFile(QString::fromStdString(context_.image_path), shown.contents, shown.why);
  }
}

MemoryWindow& MainDialog::memory_window() {
  if (memory_ == nullptr) {
    memory_ = new MemoryWindow(this);
    ShowFileChecksum();
  }
  return *memory_;
}

void MainDialog::OpenMemoryWindow() {
  MemoryWindow& window = memory_window();
  window.show();
  window.raise();
  window.activateWindow();
}

void MainDialog::OpenLogWindow() {
  QWidget* window = bench_->LogWindow();
  window->show();
  window->raise();
  window->activateWindow();
}

void MainDialog::RecordRun(RunDialog& dialog, DesktopRun& run) {
  run.outcome = dialog.outcome().value_or(RunOutcome::kNotRun);
  if (run.outcome == RunOutcome::kNotRun) return;
  run.time = dialog.run_began();
  run.seconds = dialog.run_seconds();
  TakeShownLines(dialog, run);
  // Widths only from a port that times its pulses: a simulated part that only counts its waits
  // gives a few nanoseconds of real time, which say nothing.
  run.pulses = MeasuredPulses(device_, PulsesTimedInForce());
  // A write that failed before its first pulse (the pre-write check, the port) was refused.
  run.refused = run.kind == RunKind::kWrite && run.pulses.count == 0;
  bench_->Record(run);
}

bool MainDialog::ConfirmCodeProtect(std::int32_t word) {
  QMessageBox box(QMessageBox::Warning, tr("コードプロテクト"),
                  tr("ファイルのコンフィグワード %1 はコードプロテクトをオンにします。\n"
                     "書き込むと PIC のプログラムは二度と読み出しも照合もできなくなり、"
                     "ワンタイム品では元に戻せません。\n\nこのワードで書き込みますか?")
                      .arg(Listed(word)),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("codeProtectQuestion"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void MainDialog::OpenWriteDialog() {
  context_.image_path = ui_->pathBox->text().toStdString();
  if (context_.image_path.empty()) return;
  // The file as it is now: changed since it was chosen, the user hears of it, and the editor
  // follows a word it took.
  const FileLook before = path_look_path_ == context_.image_path ? path_look_ : FileLook();
  const FileLook look = LookAtFile(context_.image_path);
  if (before.loaded && look.loaded && !SameProgram(before, look)) {
    NoticeFileChanged(before, look);
  }
  if (config_source_ == ConfigSource::kFile && config_file_ == context_.image_path &&
      look.config_word != before.config_word) {
    TakeFileConfig(context_.image_path, true);
  } else {
    path_look_ = look;
    path_look_path_ = context_.image_path;
  }
  WriteChoices choices;
  choices.file_has_ids = look.has_ids;
  choices.file_config_word = look.config_word;
  choices.word_from_load = true;
  choices.pulses_timed = PulsesTimedInForce();
  std::int32_t word = GetConfigWord();
  choices.config_source = config_source_;
  if (look.config_word) {
    const bool editor_holds_file_word =
        config_source_ == ConfigSource::kFile && config_file_ == context_.image_path;
    if (editor_holds_file_word || *look.config_word == word) {
      if (CodeProtected(*look.config_word) && !ConfirmCodeProtect(*look.config_word)) return;
      word = *look.config_word;
      choices.config_source = ConfigSource::kFile;
    } else {
      // Another word than the file's is programmed only when the user says so.
      if (!ConfirmOtherWord(word, *look.config_word)) return;
      choices.config_source = ConfigSource::kEditor;
    }
  } else if (config_source_ == ConfigSource::kFile) {
    // The word of another file the editor took: the user's word for this one.
    choices.config_source = ConfigSource::kEditor;
  }
  // A typed path that loads is remembered as a chosen one is.
  if (look.loaded) Settings().AddRecentFile(ui_->pathBox->text());
  WriteDialog dialog(GetPortAddress(), GetTimingCount(), word, GetImagePath(), device_, this,
                     choices);
  device_.WriterPulseStat(kPulseClear);
  dialog.exec();
  const std::optional<std::int32_t> written = dialog.programmed_config_word();
  if (written) last_written_word_ = written;
  DesktopRun run =
      WriteRecord(GetImagePath(), written.value_or(word), choices.config_source, dialog);
  RecordRun(dialog, run);
}

void MainDialog::OpenBlankCheckDialog() {
  BlankCheckDialog dialog(GetPortAddress(), GetTimingCount(), device_, this);
  dialog.exec();
  if (dialog.outcome()) {
    DesktopRun lines;
    TakeShownLines(dialog, lines);
    QStringList shown;
    for (const std::string& line : lines.report) shown << FromUtf8(line);
    bench_->Log(QString::fromStdString(dialog.run_began()) + "  " + tr("ﾌﾞﾗﾝｸ ﾁｪｯｸ"), shown);
  }
}

void MainDialog::OpenPortDialog() {
  // No device call afterwards: the next operation's WriterInit sets the new port's lines.
  PortDialog dialog(*this, this);
  dialog.exec();
}

void MainDialog::OpenReadDialog() {
  MyFile chooser(QString(), this);
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setFileMode(QFileDialog::AnyFile);
  chooser.setDefaultSuffix(QStringLiteral("hex"));
  chooser.setWindowTitle(tr("読み出したデータの保存先"));
  const QString path = run_file_dialog_(chooser);
  if (path.isEmpty()) return;
  ReadPartDialog dialog(GetPortAddress(), GetTimingCount(), path.toStdString(), device_, this);
  device_.WriterPulseStat(kPulseClear);
  dialog.exec();
  DesktopRun run = ReadRecord(path.toStdString(), dialog);
  if (dialog.outcome() == RunOutcome::kSucceeded) {
    memory_window().SetPart(path, ContentsOfFile(path.toStdString()).value_or(MemoryContents{}));
  }
  RecordRun(dialog, run);
}

void MainDialog::OpenVerifyDialog() {
  MyFile chooser(ui_->pathBox->text(), this);
  chooser.setWindowTitle(tr("照合するファイル"));
  if (!ui_->pathBox->text().isEmpty()) chooser.selectFile(ui_->pathBox->text());
  const QString path = run_file_dialog_(chooser);
  if (path.isEmpty()) return;
  VerifyDialog dialog(GetPortAddress(), GetTimingCount(), GetConfigWord(), path.toStdString(),
                      device_, this, last_written_word_);
  device_.WriterPulseStat(kPulseClear);
  dialog.exec();
  DesktopRun run =
      WriteRecord(path.toStdString(), dialog.config_word(),
                  dialog.config_from_file() ? ConfigSource::kFile : config_source_, dialog);
  run.kind = RunKind::kVerify;
  // Under code protection the ID words are in the sum, and the verify does not read them.
  if (run.checksum && run.checksum->code_protected) run.checksum.reset();
  RecordRun(dialog, run);
}

// The checked button's oscillator (the one just clicked); with none checked the word stays.
void MainDialog::OnOscillatorClicked() {
  const ConfigWord before = config_;
  if (const int checked = oscillators_->checkedId(); checked >= 0) {
    config_.ClickOscillator(static_cast<Oscillator>(checked));
  }
  if (!(config_ == before)) config_source_ = ConfigSource::kEditor;
  ShowConfigWord();
  ShowCodeProtection(std::nullopt);
  ShowConfigSource();
}

void MainDialog::OnOptionClicked() {
  const ConfigWord before = config_;
  config_.ClickOptions(ui_->powerUpTimerBox->isChecked(), ui_->watchdogTimerBox->isChecked(),
                       ui_->brownOutResetBox->isChecked(), ui_->parityCheckBox->isChecked());
  if (!(config_ == before)) config_source_ = ConfigSource::kEditor;
  ShowConfigWord();
  ShowCodeProtection(std::nullopt);
  ShowConfigSource();
}

void MainDialog::SetDefaultConfig() {
  config_ = ConfigWord();
  ShowControls();
  ShowConfigWord();
}

void MainDialog::ShowConfigWord() {
  ui_->configButton->setText(QString::fromStdString(config_.Caption()));
  // The encoded word on the button; the 14 bits as __CONFIG and the listing give them beside it.
  ui_->configButton->setToolTip(QStringLiteral("__CONFIG %1").arg(Listed(config_.word())));
}

// Setting the controls from the program runs no click handler: clicked() is not emitted.
void MainDialog::ShowControls() {
  const ConfigControls controls = config_.Controls();
  oscillators_->button(static_cast<int>(controls.oscillator))->setChecked(true);
  ui_->powerUpTimerBox->setChecked(controls.power_up_timer);
  ui_->watchdogTimerBox->setChecked(controls.watchdog_timer);
  ui_->brownOutResetBox->setChecked(controls.brown_out_reset);
  ui_->parityCheckBox->setChecked(controls.parity_check);
}

void MainDialog::ReadBackConfig() {
  // Why the read-back took nothing, as the runs tell it: heading, short report, detail.
  struct Reason : SilentView {
    QStringList lines;
    void ShowHeading(std::string_view text) override { lines << FromUtf8(text); }
    void ShowReport(std::string_view text) override { lines << FromUtf8(text); }
    void ShowDetail(std::string_view text) override { lines << FromUtf8(text); }
  } reason;
  QPushButton* button = ui_->configButton;
  ConfigWord taken = config_;
  std::int32_t read = 0;
  if (corvane::ReadBackConfig(GetPortAddress(), GetTimingCount(), taken, reason, &read, device_) ==
      RunOutcome::kSucceeded) {
    QToolTip::hideText();
    TakeReadBack(taken, read);
    return;
  }
  ShowCodeProtection(std::nullopt);
  // The editor stays as it was, and the reason shows at the button at once, not only on a hover.
  const QString text = reason.lines.join('\n');
  button->setToolTip(text);
  QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), text, button);
}

// The editor takes the oscillator and option bits alone and sets the code-protect bits to 1, so
// the button's caption never tells a protected part; this does, from the 14 bits the part holds.
void MainDialog::ShowCodeProtection(std::optional<std::int32_t> read) {
  QLabel* label = ui_->codeProtectLabel;
  source_shown_ = false;
  if (!read) {
    label->clear();
    label->setToolTip(QString());
    return;
  }
  const std::int32_t held = DecodeWord(*read);
  const bool code_protected = CodeProtected(held);
  label->setText(
      FromUtf8(texts::Tr(code_protected ? texts::kCodeProtectOn : texts::kCodeProtectOff)));
  QString detail = QString::asprintf(texts::Tr(texts::kPartConfigWordFormat).c_str(),
                                     static_cast<unsigned>(held));
  if (code_protected) detail += '\n' + FromUtf8(texts::Tr(texts::kCodeProtectedDetail));
  label->setToolTip(detail);
}

std::unique_ptr<QMenu> MainDialog::CreateSystemMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(tr("閉じる(&C)"), this, &QDialog::reject);
  menu->addSeparator();
  menu->addAction(tr("読み出し(&R)..."), this, &MainDialog::OpenReadDialog);
  menu->addAction(tr("照合(&V)..."), this, &MainDialog::OpenVerifyDialog);
  menu->addAction(tr("メモリ表示(&M)..."), this, &MainDialog::OpenMemoryWindow);
  if (&Part() != &corvlink::kPic16c715) {
    menu->addAction(tr("コンフィグワード(&W)..."), this, &MainDialog::OpenPartOptions);
  }
  menu->addAction(tr("作業の記録(&L)..."), this, &MainDialog::OpenLogWindow);
  menu->addSeparator();
  menu->addAction(tr("ﾊﾞｰｼﾞｮﾝ情報(Corvane) (&A)..."), this,
                  [this] { OnSysCommand(kAboutCommand); });
  return menu;
}

void MainDialog::OnSysCommand(int command) {
  if ((command & 0xFFF0) == kAboutCommand) {
    AboutDialog dialog(this);
    dialog.exec();
  }
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  CreateSystemMenu()->exec(event->globalPos());
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
  // Enter on a push button clicks that button. Anywhere else Enter does nothing, and Esc never
  // does: at a bench Enter is the rhythm key, and a stray one (after a click on a radio button,
  // or the Esc that closes a menu) must not end the program and throw away the path and the
  // editor's changes. The close box, Alt+F4 and 終了 close the window.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button != nullptr) {
      button->click();
    }
    return;
  }
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

}  // namespace corvane
