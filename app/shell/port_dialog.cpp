#include "port_dialog.h"

#include <QPushButton>
#include <QRadioButton>

#include "control_ids.h"
#include "main_dialog.h"
#include "port_table.h"
#include "profile.h"
#include "report_lines.h"
#include "shell_setup.h"
#include "text_fit.h"
#include "ui_port_dialog.h"

namespace corvane {

PortDialog::PortDialog(MainDialog& main_window, QWidget* parent)
    : QDialog(parent), ui_(new Ui::PortDialog), main_window_(main_window) {
  ui_->setupUi(this);
  SetShownTexts(ui_->timingDisplay, texts::kTimingDisplays);
  FinishTemplateDialog(this);

  for (const PortEntry& entry : kPortTable) {
    connect(RadioFor(PortControlId(entry.address)), &QRadioButton::clicked, this,
            &PortDialog::OnPortRadioClicked);
  }
  connect(ui_->applyButton, &QPushButton::clicked, this, &PortDialog::ApplyPort);
  connect(ui_->finishButton, &QPushButton::clicked, this, &QDialog::reject);

  changes_allowed_ = true;
  // The main window takes its port only from the table, so the lookup always finds it.
  CheckPortRadio(main_window_.GetPortAddress());
  // At the first start the dialog shows while the calibration still runs: the figure comes in
  // when it is known.
  if (main_window_.TimingKnown()) {
    ShowTimingCount(main_window_.GetTimingCount());
  } else {
    connect(&main_window_, &MainDialog::TimingCountKnown, this, &PortDialog::ShowTimingCount);
  }
}

void PortDialog::ShowTimingCount(std::int32_t timing) {
  timing_count_ = timing;
  ui_->timingDisplay->setText(
      QString::asprintf(texts::kTimingDisplayFormat, static_cast<int>(timing_count_)));
}

PortDialog::~PortDialog() = default;

QRadioButton* PortDialog::RadioFor(int control_id) const {
  for (QRadioButton* radio : findChildren<QRadioButton*>()) {
    if (radio->property("controlId").toInt() == control_id) return radio;
  }
  return nullptr;
}

// Checks the address's radio button (the others uncheck) and makes it the pending port.
void PortDialog::CheckPortRadio(int address) {
  if (const PortEntry* entry = FindPort(address); entry != nullptr) {
    RadioFor(PortControlId(entry->address))->setChecked(true);
    pending_port_ = entry->address;
    port_index_ = entry->index;
  }
}

void PortDialog::OnPortRadioClicked() {
  if (!changes_allowed_) {
    CheckPortRadio(pending_port_);
    return;
  }
  for (const PortEntry& entry : kPortTable) {
    if (RadioFor(PortControlId(entry.address))->isChecked()) {
      pending_port_ = entry.address;
      port_index_ = entry.index;
      return;
    }
  }
}

void PortDialog::ApplyPort() {
  main_window_.SetPortAddress(pending_port_);
  WriteProfileInt(kProfileSection, kParallelPortValue, port_index_);
  ui_->applyButton->setEnabled(false);
  changes_allowed_ = false;
}

}  // namespace corvane
