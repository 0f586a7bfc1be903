#include "part_options_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>

#include "part_choice.h"
#include "part_options.h"

namespace corvane {

PartOptionsDialog::PartOptionsDialog(std::int32_t word, QWidget* parent)
    : QDialog(parent), word_(word) {
  const corvlink::PartDescription& part = Part();
  setWindowTitle(tr("%1 コンフィグワード").arg(QString::fromLatin1(part.name)));
  setObjectName(QStringLiteral("partOptionsDialog"));
  auto* form = new QFormLayout(this);
  for (int i = 0; i < part.option_count; ++i) {
    const corvlink::PartOption& option = part.options[i];
    if (option.protects_code()) continue;
    auto* list = new QComboBox(this);
    list->setObjectName(QStringLiteral("option_%1").arg(QString::fromLatin1(option.name)));
    for (int v = 0; v < option.value_count; ++v) {
      list->addItem(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(option.values[v].name),
                                                  QString::fromLatin1(option.values[v].symbol)));
    }
    const int held = option.ValueOf(word);
    if (held >= 0) list->setCurrentIndex(held);
    form->addRow(QString::fromLatin1(option.help), list);
    lists_.emplace_back(list, i);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

std::int32_t PartOptionsDialog::word() const {
  std::int32_t word = word_;
  for (const auto& [list, index] : lists_) {
    if (list->currentIndex() >= 0)
      word = WithValue(word, Part().options[index], list->currentIndex());
  }
  return word;
}

}  // namespace corvane
