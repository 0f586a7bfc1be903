#include "port_dialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "control_ids.h"
#include "ftdi_devices.h"
#include "gpio_chips.h"
#include "main_dialog.h"
#include "parallel_ports.h"
#include "part_choice.h"
#include "port_table.h"
#include "report_lines.h"
#include "settings.h"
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
  ListParts();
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
  // The main window's port is one of the table's or one the list holds (ListOtherPorts); a cable
  // or chip in force is one the list holds.
  pending_port_ = main_window_.GetPortAddress();
  pending_setting_ = main_window_.GetPortSetting();
  ShowPending();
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

// The ports beyond the five that the scan finds, then the FTDI cables the USB scan finds, then
// the GPIO chips, and the port, cable or chip in force when the scan no longer finds it (a card
// gone, a driver not loaded, a cable unplugged, a chip gone): the user sees what is in force.
// With none, the list stays hidden and the dialog keeps the template's size; with some it grows
// by the list's height below the template.
void PortDialog::ListOtherPorts(int in_force, const QString& setting_in_force) {
  const std::string root = PortScanRoot();
  for (const ParallelPort& p : PortsBeyondTheFive(ScanParallelPorts(root))) {
    other_ports_.push_back({static_cast<int>(*p.base), QString::fromStdString(PortLabel(p)), {}});
  }
  const bool listed = std::any_of(other_ports_.begin(), other_ports_.end(),
                                  [in_force](const OtherPort& p) { return p.address == in_force; });
  if (IsPortBeyondTheFive(in_force) && !listed) {
    other_ports_.push_back(
        {in_force, QString::asprintf("0x%X", static_cast<unsigned>(in_force)), {}});
  }
  for (const FtdiUsbDevice& d : ScanFtdiDevices(root)) {
    if (d.setting.empty()) continue;  // a chip the backend does not drive
    other_ports_.push_back(
        {0, QString::fromStdString("FTDI " + FtdiLabel(d)), QString::fromStdString(d.setting)});
  }
  // A GPIO chip drives its lines whatever the address; the DB-25 adapter's reads its input bit.
  for (const GpioChip& chip : ScanGpioChips(root)) {
    other_ports_.push_back({0, QString::fromStdString(GpioChipLabel(chip)),
                            QString::fromStdString(GpioPortSetting(chip))});
  }
  const bool setting_listed =
      std::any_of(other_ports_.begin(), other_ports_.end(),
                  [&](const OtherPort& p) { return p.setting == setting_in_force; });
  if (!setting_in_force.isEmpty() && !setting_listed) {
    const bool cable = setting_in_force.startsWith(QLatin1String("ftdi:"));
    other_ports_.push_back({0,
                            cable ? QStringLiteral("FTDI ") + setting_in_force : setting_in_force,
                            setting_in_force});
  }
  if (other_ports_.empty()) {
    ui_->otherPortsLabel->hide();
    ui_->otherPorts->hide();
    return;
  }
  for (const OtherPort& p : other_ports_) {
    ui_->otherPorts->addItem(p.label);
    // A cable's or chip's row may be wider than the list: the whole of it, and the setting
    // that drives it.
    if (!p.setting.isEmpty()) {
      ui_->otherPorts->item(ui_->otherPorts->count() - 1)
          ->setToolTip(p.label + QStringLiteral("\nCORVLINK_PORT=") + p.setting);
    }
  }
  constexpr int kMarginBelow = 12;  // as far below the list as the group box is from the top
  resize(width(), ui_->otherPorts->geometry().bottom() + 1 + kMarginBelow);
}

// With more than one part offered, a list of them below the ports, the part in force chosen; the
// apply button takes the one chosen with the port. With one part the dialog is as it was.
void PortDialog::ListParts() {
  const auto parts = ChoosableParts();
  if (parts.size() < 2) return;
  const int top = height();
  auto* label = new QLabel(QStringLiteral("Part"), this);
  parts_ = new QComboBox(this);
  parts_->setObjectName(QStringLiteral("partList"));
  for (const corvlink::PartDescription* part : parts) {
    parts_->addItem(QString::fromLatin1(part->name));
    if (part == &Part()) parts_->setCurrentIndex(parts_->count() - 1);
  }
  constexpr int kMargin = 12;
  label->setGeometry(kMargin, top, 40, 20);
  parts_->setGeometry(kMargin + 44, top, width() - 2 * kMargin - 44, 22);
  resize(width(), top + 22 + kMargin);
}

void PortDialog::UncheckRadios() {
  // An exclusive group keeps one button checked; none is, for a listed port.
  ports_->setExclusive(false);
  for (QAbstractButton* radio : ports_->buttons()) radio->setChecked(false);
  ports_->setExclusive(true);
}

// Checks the address's radio button (the others uncheck) or selects its row of the list, and
// makes it the pending port.
void PortDialog::CheckPortRadio(int address) {
  pending_setting_.clear();
  if (const PortEntry* entry = FindPort(address); entry != nullptr) {
    ports_->button(entry->index)->setChecked(true);
    const QSignalBlocker quiet(ui_->otherPorts);
    ui_->otherPorts->clearSelection();
    pending_port_ = entry->address;
    port_index_ = entry->index;
    return;
  }
  for (std::size_t row = 0; row < other_ports_.size(); ++row) {
    if (!other_ports_[row].setting.isEmpty() || other_ports_[row].address != address) continue;
    UncheckRadios();
    const QSignalBlocker quiet(ui_->otherPorts);
    ui_->otherPorts->setCurrentRow(static_cast<int>(row));
    pending_port_ = address;
    port_index_ = 0;
    return;
  }
}

// Selects the cable's or chip's row (the radio buttons uncheck) and makes it the pending choice;
// the pending port stays, as the port the program goes back to.
void PortDialog::CheckSetting(const QString& setting) {
  for (std::size_t row = 0; row < other_ports_.size(); ++row) {
    if (other_ports_[row].setting != setting) continue;
    UncheckRadios();
    const QSignalBlocker quiet(ui_->otherPorts);
    ui_->otherPorts->setCurrentRow(static_cast<int>(row));
    pending_setting_ = setting;
    return;
  }
}

void PortDialog::ShowPending() {
  if (!pending_setting_.isEmpty()) {
    CheckSetting(pending_setting_);
  } else {
    CheckPortRadio(pending_port_);
  }
}

void PortDialog::OnPortRadioClicked() {
  if (!changes_allowed_) {
    ShowPending();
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
    ShowPending();
    return;
  }
  const QList<QListWidgetItem*> chosen = ui_->otherPorts->selectedItems();
  const int row = chosen.isEmpty() ? -1 : ui_->otherPorts->row(chosen.front());
  if (row < 0 || row >= static_cast<int>(other_ports_.size())) {
    // A row unselected (Ctrl and a click) leaves the pending choice as it was, and shown.
    ShowPending();
    return;
  }
  UncheckRadios();
  const OtherPort& port = other_ports_[static_cast<std::size_t>(row)];
  if (!port.setting.isEmpty()) {
    pending_setting_ = port.setting;
    return;
  }
  pending_setting_.clear();
  pending_port_ = port.address;
  port_index_ = 0;
}

// The main window takes the pending port, cable or chip, and the settings keep it for the next
// start (a port of the five as its index, one beyond them by its address: Settings::StorePort; a
// cable or a chip by its setting: Settings::StorePortSetting, which drops the other kind).
void PortDialog::ApplyPort() {
  main_window_.SetPortSetting(pending_setting_);
  if (!pending_setting_.isEmpty()) {
    Settings().StorePortSetting(pending_setting_);
  } else {
    main_window_.SetPortAddress(pending_port_);
    Settings().StorePort(pending_port_);
  }
  if (parts_ != nullptr) {
    const corvlink::PartDescription* part =
        ChoosableParts()[static_cast<std::size_t>(parts_->currentIndex())];
    if (part != &Part()) main_window_.SetPart(*part);
    Settings().StorePartName(QString::fromLatin1(part->name));
    parts_->setEnabled(false);
  }
  ui_->applyButton->setEnabled(false);
  changes_allowed_ = false;
  emit PortApplied(pending_port_);
}

}  // namespace corvane
