#include "port_dialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "control_ids.h"
#include "gpio_chips.h"
#include "main_dialog.h"
#include "parallel_ports.h"
#include "port_table.h"
#include "report_lines.h"
#include "settings_keys.h"
#include "shell_setup.h"
#include "text_fit.h"
#include "ui_port_dialog.h"

namespace corvane {
namespace {

// The template's radio button whose control id is `id`.
QRadioButton* RadioById(const QWidget* dialog, int id) {
  for (QRadioButton* radio : dialog->findChildren<QRadioButton*>()) {
    if (radio->property("controlId").toInt() == id) return radio;
  }
  return nullptr;
}

}  // namespace

PortDialog::PortDialog(MainDialog& main_window, QWidget* parent)
    : QDialog(parent), ui_(new Ui::PortDialog), main_window_(main_window) {
  ui_->setupUi(this);
  SetShownTexts(ui_->timingDisplay, texts::kTimingDisplays);
  ListOtherPorts(main_window_.GetPortAddress(), main_window_.GetPortSetting());
  FinishTemplateDialog(this);

  ports_ = new QButtonGroup(this);
  for (const PortEntry& entry : kPortTable) {
    ports_->addButton(RadioById(this, PortControlId(entry.address)), entry.index);
  }
  connect(ports_, &QButtonGroup::idClicked, this, &PortDialog::OnPortRadioClicked);
  connect(ui_->otherPorts, &QListWidget::itemSelectionChanged, this,
          &PortDialog::OnOtherPortChosen);
  connect(ui_->applyButton, &QPushButton::clicked, this, &PortDialog::ApplyPort);
  connect(ui_->finishButton, &QPushButton::clicked, this, &QDialog::reject);

  changes_allowed_ = true;
  // The main window's port is one of the table's or one the list holds (ListOtherPorts).
  CheckPortRadio(main_window_.GetPortAddress(), main_window_.GetPortSetting());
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

// The ports beyond the five that the scan finds, then the GPIO chips, and the one in force when
// it is such a port and the scan no longer finds it (a card gone, a driver not loaded, a chip
// gone): the user sees what is in force. With none, the list stays hidden and the dialog keeps the
// template's size; with some it grows by the list's height below the template.
void PortDialog::ListOtherPorts(int in_force, const QString& setting_in_force) {
  const std::string root = PortScanRoot();
  for (const ParallelPort& p : PortsBeyondTheFive(ScanParallelPorts(root))) {
    other_ports_.push_back({static_cast<int>(*p.base), QString::fromStdString(PortLabel(p)), {}});
  }
  // A GPIO chip drives its lines whatever the address; the DB-25 adapter's reads its input bit.
  for (const GpioChip& chip : ScanGpioChips(root)) {
    other_ports_.push_back({kDefaultPort, QString::fromStdString(GpioChipLabel(chip)),
                            QString::fromStdString(GpioPortSetting(chip))});
  }
  const bool listed =
      std::any_of(other_ports_.begin(), other_ports_.end(), [&](const OtherPort& p) {
        return setting_in_force.isEmpty() ? p.setting.isEmpty() && p.address == in_force
                                          : p.setting == setting_in_force;
      });
  if (!listed && !setting_in_force.isEmpty()) {
    other_ports_.push_back({in_force, setting_in_force, setting_in_force});
  } else if (!listed && IsPortBeyondTheFive(in_force)) {
    other_ports_.push_back(
        {in_force, QString::asprintf("0x%X", static_cast<unsigned>(in_force)), {}});
  }
  if (other_ports_.empty()) {
    ui_->otherPortsLabel->hide();
    ui_->otherPorts->hide();
    return;
  }
  for (const OtherPort& p : other_ports_) ui_->otherPorts->addItem(p.label);
  constexpr int kMarginBelow = 12;  // as far below the list as the group box is from the top
  resize(width(), ui_->otherPorts->geometry().bottom() + 1 + kMarginBelow);
}

void PortDialog::UncheckRadios() {
  // An exclusive group keeps one button checked; none is, for a listed port.
  ports_->setExclusive(false);
  for (QAbstractButton* radio : ports_->buttons()) radio->setChecked(false);
  ports_->setExclusive(true);
}

// Checks the address's radio button (the others uncheck) or selects its row of the list (a GPIO
// chip's by its setting), and makes it the pending port.
void PortDialog::CheckPortRadio(int address, const QString& setting) {
  if (const PortEntry* entry = FindPort(address); entry != nullptr && setting.isEmpty()) {
    ports_->button(entry->index)->setChecked(true);
    const QSignalBlocker quiet(ui_->otherPorts);
    ui_->otherPorts->clearSelection();
    pending_port_ = entry->address;
    pending_setting_.clear();
    port_index_ = entry->index;
    return;
  }
  for (std::size_t row = 0; row < other_ports_.size(); ++row) {
    const OtherPort& p = other_ports_[row];
    if (setting.isEmpty() ? !p.setting.isEmpty() || p.address != address : p.setting != setting) {
      continue;
    }
    UncheckRadios();
    const QSignalBlocker quiet(ui_->otherPorts);
    ui_->otherPorts->setCurrentRow(static_cast<int>(row));
    pending_port_ = p.address;
    pending_setting_ = p.setting;
    port_index_ = 0;
    return;
  }
}

void PortDialog::OnPortRadioClicked() {
  if (!changes_allowed_) {
    CheckPortRadio(pending_port_, pending_setting_);
    return;
  }
  const int checked = ports_->checkedId();
  if (checked < 0) return;
  const QSignalBlocker quiet(ui_->otherPorts);
  ui_->otherPorts->clearSelection();
  pending_port_ = PortForIndex(checked);
  pending_setting_.clear();
  port_index_ = checked;
}

void PortDialog::OnOtherPortChosen() {
  if (!changes_allowed_) {
    CheckPortRadio(pending_port_, pending_setting_);
    return;
  }
  const QList<QListWidgetItem*> chosen = ui_->otherPorts->selectedItems();
  const int row = chosen.isEmpty() ? -1 : ui_->otherPorts->row(chosen.front());
  if (row < 0 || row >= static_cast<int>(other_ports_.size())) {
    // A row unselected (Ctrl and a click) leaves the pending port as it was, and shown.
    CheckPortRadio(pending_port_, pending_setting_);
    return;
  }
  UncheckRadios();
  pending_port_ = other_ports_[static_cast<std::size_t>(row)].address;
  pending_setting_ = other_ports_[static_cast<std::size_t>(row)].setting;
  port_index_ = 0;
}

// The main window takes the pending port, and the settings keep it for the next start (a port of
// the five as its index, one beyond them by its address: Settings::StorePort; a GPIO chip by its
// setting: Settings::StoreGpioPort).
void PortDialog::ApplyPort() {
  main_window_.SetPortAddress(pending_port_);
  main_window_.SetPortSetting(pending_setting_);
  if (pending_setting_.isEmpty()) {
    Settings().StorePort(pending_port_);
  } else {
    Settings().StoreGpioPort(pending_setting_);
  }
  ui_->applyButton->setEnabled(false);
  changes_allowed_ = false;
  emit PortApplied(pending_port_);
}

}  // namespace corvane
