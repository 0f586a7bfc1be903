#include "memory_window.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "disassembly.h"
#include "part_choice.h"
#include "shell_setup.h"

namespace corvane {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QTableWidget* MakeTable(int columns, QWidget* parent) {
  auto* table = new QTableWidget(0, columns, parent);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->verticalHeader()->hide();
  table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  return table;
}

}  // namespace

MemoryWindow::MemoryWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("memoryWindow"));
  setWindowTitle(tr("PIC16C715 メモリ表示"));
  choice_ = new QComboBox(this);
  choice_->setObjectName(QStringLiteral("memorySide"));
  choice_->addItem(tr("ファイル"));
  choice_->addItem(tr("PIC (読み出し)"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("memorySummary"));
  summary_->setWordWrap(true);
  rows_ = MakeTable(1 + kWordsPerRow, this);
  rows_->setObjectName(QStringLiteral("memoryRows"));
  QStringList heads{tr("アドレス")};
  for (int i = 0; i < kWordsPerRow; ++i) heads << QString::number(i);
  rows_->setHorizontalHeaderLabels(heads);
  instructions_ = MakeTable(3, this);
  instructions_->setObjectName(QStringLiteral("memoryInstructions"));
  instructions_->setHorizontalHeaderLabels({tr("アドレス"), tr("ワード"), tr("命令")});
  instructions_->setSelectionMode(QAbstractItemView::NoSelection);

  auto* top = new QHBoxLayout;
  top->addWidget(choice_);
  top->addWidget(summary_, 1);
  auto* tables = new QHBoxLayout;
  tables->addWidget(rows_, 3);
  tables->addWidget(instructions_, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(tables, 1);
  resize(760, 480);

  connect(choice_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Show(index == 0 ? Side::kFile : Side::kPart); });
  connect(rows_, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { ShowInstructions(row); });
  Fill();
}

void MemoryWindow::SetFile(const QString& path, std::optional<MemoryContents> contents,
                           const QString& why) {
  file_path_ = path;
  file_ = std::move(contents);
  file_why_ = why;
  Fill();
}

void MemoryWindow::SetPart(const QString& path, const MemoryContents& contents) {
  part_path_ = path;
  part_ = contents;
  Fill();
}

void MemoryWindow::Show(Side side) {
  side_ = side;
  const QSignalBlocker quiet(choice_);
  choice_->setCurrentIndex(side == Side::kFile ? 0 : 1);
  Fill();
}

QString MemoryWindow::summary() const { return summary_->text(); }

void MemoryWindow::Fill() {
  const std::optional<MemoryContents>& shown = side_ == Side::kFile ? file_ : part_;
  const std::optional<MemoryContents>& other = side_ == Side::kFile ? part_ : file_;
  rows_->setRowCount(0);
  instructions_->setRowCount(0);
  if (!shown) {
    if (side_ == Side::kFile) {
      summary_->setText(file_path_.isEmpty()  ? tr("ファイルが選ばれていません")
                        : file_why_.isEmpty() ? file_path_
                                              : file_path_ + " : " + file_why_);
    } else {
      summary_->setText(tr("PIC はまだ読み出されていません (右クリックの「読み出し」)"));
    }
    return;
  }
  const QString path = side_ == Side::kFile ? file_path_ : part_path_;
  QString text = path;
  if (other) {
    const int differing = DifferingWords(*shown, *other);
    text += differing == 0 ? tr("  ファイルと PIC は同じ")
                           : tr("  ファイルと PIC で違うワード: %1").arg(differing);
  }
  summary_->setText(text);
  const auto memory_rows = MemoryRows(*shown, other ? &*other : nullptr);
  rows_->setRowCount(static_cast<int>(memory_rows.size()));
  const QColor dim = palette().color(QPalette::Disabled, QPalette::Text);
  const QColor marked(255, 200, 200);
  for (int r = 0; r < static_cast<int>(memory_rows.size()); ++r) {
    const MemoryRow& row = memory_rows[static_cast<std::size_t>(r)];
    rows_->setItem(r, 0, new QTableWidgetItem(Q(ListedAddress(row.address))));
    for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
      const MemoryCell& cell = row.cells[static_cast<std::size_t>(c)];
      auto* item = new QTableWidgetItem(Q(ListedWord(cell.word)));
      if (cell.blank || !cell.word) item->setForeground(dim);
      if (cell.differs) {
        item->setBackground(marked);
        item->setToolTip(
            (side_ == Side::kFile ? tr("ファイル %1 / PIC %2") : tr("PIC %1 / ファイル %2"))
                .arg(Q(ListedWord(cell.word)), Q(ListedWord(cell.other))));
      }
      rows_->setItem(r, 1 + c, item);
    }
  }
  rows_->setCurrentCell(0, 1);
  ShowInstructions(0);
}

// The instructions from the chosen row on to the last word that is not blank.
void MemoryWindow::ShowInstructions(int row) {
  const std::optional<MemoryContents>& shown = side_ == Side::kFile ? file_ : part_;
  instructions_->setRowCount(0);
  if (!shown || row < 0) return;
  const int first = row * kWordsPerRow;
  const int last = std::max(LastUsedAddress(*shown), first + kWordsPerRow - 1);
  if (first >= corvane::Part().program_words) return;
  const int end = std::min(last + 1, corvane::Part().program_words);
  instructions_->setRowCount(end - first);
  const QColor dim = palette().color(QPalette::Disabled, QPalette::Text);
  for (int a = first; a < end; ++a) {
    const std::int32_t word = shown->program[static_cast<std::size_t>(a)];
    QTableWidgetItem* items[] = {new QTableWidgetItem(Q(ListedAddress(a))),
                                 new QTableWidgetItem(Q(ListedWord(word))),
                                 new QTableWidgetItem(Q(Disassemble(word)))};
    for (int c = 0; c < 3; ++c) {
      if (word == corvane::Part().word_mask) items[c]->setForeground(dim);
      instructions_->setItem(a - first, c, items[c]);
    }
  }
}

}  // namespace corvane
