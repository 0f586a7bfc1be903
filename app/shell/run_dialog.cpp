#include "run_dialog.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <string>
#include <string_view>
#include <vector>

#include "journal.h"
#include "text_fit.h"

namespace corvane {

RunDialog::RunDialog(QWidget* parent) : QDialog(parent) {}

RunDialog::~RunDialog() = default;

void RunDialog::Run(std::initializer_list<QWidget*> controls, QPushButton* finish,
                    const std::function<RunOutcome()>& run) {
  setFocus();
  for (QWidget* control : controls) control->setEnabled(false);
  {
    RunInput input(this);
    running_ = true;
    run_began_ = UtcTimeNow();
    QElapsedTimer took;
    took.start();
    outcome_ = run();
    run_seconds_ = static_cast<double>(took.nsecsElapsed()) / 1e9;
    running_ = false;
  }
  if (stop_requested_) {
    QDialog::reject();
    return;
  }
  finish->setEnabled(true);
  finish->setFocus();
}

void RunDialog::ShowDetailBelow(const QString& detail) {
  if (detail.isEmpty()) {
    if (detail_label_ != nullptr) detail_label_->hide();
    setFixedSize(width(), template_height_);
    return;
  }
  if (detail_label_ == nullptr) {
    // Made when a run first has a detail to tell.
    detail_label_ = new QLabel(this);
    detail_label_->setObjectName(QStringLiteral("detailLabel"));
    detail_label_->setWordWrap(true);
    detail_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  detail_label_->setText(detail);
  constexpr int kMargin = 12;
  const int text_width = width() - 2 * kMargin;
  const int text_height = detail_label_->heightForWidth(text_width);
  detail_label_->setGeometry(kMargin, template_height_, text_width, text_height);
  detail_label_->show();
  setFixedSize(width(), template_height_ + text_height + kMargin / 2);
}

QString RunDialog::detail_below() const {
  return detail_label_ != nullptr && detail_label_->isVisibleTo(this) ? detail_label_->text()
                                                                      : QString();
}

QString RunDialog::PhaseName(ProgressPhase phase) const {
  switch (phase) {
    case ProgressPhase::kCheck:
      return tr("確認");
    case ProgressPhase::kProgramming:
      return tr("書き込み");
    case ProgressPhase::kVerify:
      break;
  }
  return tr("照合");
}

QStringList RunDialog::WidestProgressTexts() const {
  QStringList texts;
  for (const ProgressPhase phase :
       {ProgressPhase::kCheck, ProgressPhase::kProgramming, ProgressPhase::kVerify}) {
    // A run of the whole part has well under 100 s left at its start, at the slowest pace.
    texts << tr("%1 %p% 残り %2 秒").arg(PhaseName(phase)).arg(99).replace("%p", "100")
          << tr("%1 残り %2 秒").arg(PhaseName(phase)).arg(99);
  }
  return texts;
}

void RunDialog::SetProgressBar(QProgressBar* bar, bool named) {
  progress_bar_ = bar;
  if (!named) return;
  std::vector<std::string> texts;
  for (const QString& text : WidestProgressTexts()) texts.push_back(text.toStdString());
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  SetShownTexts(bar, views);
}

void RunDialog::ShowPhase(ProgressPhase phase) {
  phase_ = phase;
  phase_clock_.start();
  if (progress_bar_ == nullptr) return;
  progress_bar_->setTextVisible(true);
  progress_bar_->setValue(0);
  MoveProgress(0);
}

QString RunDialog::progress_text() const {
  return progress_bar_ != nullptr && progress_bar_->isTextVisible() ? progress_bar_->text()
                                                                    : QString();
}

void RunDialog::MoveProgress(int position) {
  if (progress_bar_ == nullptr) return;
  progress_bar_->setValue(position);
  NameProgress(position, true);
  if (running()) pump().Pump(progress_bar_);
}

void RunDialog::ShowCheckProgress(int position) {
  if (progress_bar_ == nullptr) return;
  NameProgress(position, false);
  if (running()) pump().Pump(progress_bar_);
}

void RunDialog::NameProgress(int position, bool on_bar) {
  if (!phase_) return;
  const QString name = PhaseName(*phase_);
  // The time left in this phase, from its pace so far; none until the pace is known.
  const qint64 elapsed = phase_clock_.elapsed();
  const qint64 done = position - progress_bar_->minimum();
  const qint64 left = progress_bar_->maximum() - position;
  // The check does not move the bar: its text gives the phase and the time left alone.
  QString text = on_bar ? tr("%1 %p%").arg(name) : name;
  if (done > 0 && elapsed >= 200) {
    const qint64 seconds = (elapsed * left / done + 999) / 1000;
    text = on_bar ? tr("%1 %p% 残り %2 秒").arg(name).arg(seconds)
                  : tr("%1 残り %2 秒").arg(name).arg(seconds);
  }
  progress_bar_->setFormat(text);
}

void RunDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    stop_requested_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void RunDialog::reject() {
  if (running_) {
    stop_requested_ = true;
    return;
  }
  QDialog::reject();
}

void RunDialog::EnableControl(RunControl control, bool enabled) {
  if (control == RunControl::kStart && start_button_ != nullptr) start_button_->setEnabled(enabled);
}

}  // namespace corvane
