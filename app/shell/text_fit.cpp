// Why a fitter and not Qt's layouts: the dialogs keep their templates' geometry on purpose. Every
// control stands where its template puts it (dialog units at 1.5 px each), so the windows look,
// and Tab and the arrow keys move, as the templates drew them. Fixed places do not grow with a
// text, though: the other face's words, a fallback font wider than the template's, the widest
// value a report line can show. So this grows a control just as far as its widest text needs and
// moves what stands to its right, and does nothing else; each of its steps (the row separation,
// the right-aligned, centred and left-aligned growth, the push buttons of one column, the right
// edges that end together) changes some dialog's geometry in one face or the other.
#include "text_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "face.h"
#include "shell_setup.h"

namespace corvane {
namespace {

// Space kept between two controls, between a frame and what it holds, and at the dialog's edge.
constexpr int kControlGap = 3;
constexpr int kFramePadding = 3;
constexpr int kDialogMargin = 6;
// Room a push button keeps on each side of its text, inside its frame.
constexpr int kButtonTextPadding = 5;

constexpr char kShownTextsProperty[] = "shownTexts";
// QLineEdit keeps this much room between its contents rectangle and the text on either side.
constexpr int kLineEditInnerMargin = 2;
// The digits that "%d" is filled with: those of the largest TimingCount (2^32 - 1 turns over
// 500 ms, divided by 5000). The port error code of kPortErrorCodeFormat gets as many.
constexpr int kTimingDigits = 6;

int TextAdvance(const QWidget* control, const QString& text) {
  return control->fontMetrics().horizontalAdvance(text);
}

int LineEditNeed(const QLineEdit* edit, const QString& text) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (edit->isReadOnly()) option.state |= QStyle::State_ReadOnly;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins margins = edit->textMargins();
  const int chrome = edit->width() - contents.width() + margins.left() + margins.right() +
                     2 * kLineEditInnerMargin;
  // The edit scrolls once the end of the text reaches its last column; one more for the cursor.
  return chrome + TextAdvance(edit, text) + 2;
}

int PushButtonNeed(const QPushButton* button, const QString& text) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = button->rect();
  option.text = text;
  if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  const QRect contents =
      button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  // The blanks around a caption such as " FCC8 h " are air, not text.
  QString plain = text.trimmed();
  plain.remove('&');
  return button->width() - contents.width() + TextAdvance(button, plain) + 2 * kButtonTextPadding;
}

// A frame's title keeps the same room on its right as the style gives it on its left.
int GroupBoxNeed(const QGroupBox* box) {
  if (box->title().isEmpty()) return 0;
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.rect = box->rect();
  option.text = box->title();
  option.lineWidth = 1;
  option.midLineWidth = 0;
  option.textAlignment = box->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect label =
      box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
  return label.right() + 1 + std::max(label.left(), kFramePadding);
}

// A control's own text: a line's, button's or label's text, a frame's title.
QString Text(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* box = qobject_cast<const QGroupBox*>(control)) return box->title();
  return {};
}

// A catalogue text (text_catalogue.h) as this program shows it.
QString ShownText(const QString& source) { return FromUtf8(texts::Tr(source.toStdString())); }

// The texts SetShownTexts gave `line`, as shown (in the program's language), formats not yet
// widened.
QStringList ShownTexts(const QWidget* line) {
  QStringList shown;
  for (const QString& text : line->property(kShownTextsProperty).toStringList()) {
    shown << ShownText(text);
  }
  return shown;
}

// `format` with every conversion filled with `digit`: "%04X" four of them, "%d" kTimingDigits (the
// catalogue's texts have no other number); any other conversion is measured as it is written.
QString Filled(const QString& format, QChar digit) {
  QString text;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      text += format[i];
      continue;
    }
    qsizetype end = i + 1;
    while (end < format.size() && format[end].isDigit()) ++end;
    const QChar conversion = end < format.size() ? format[end] : QChar();
    if (conversion == 'X') {
      text += QString(4, digit);
    } else if (conversion == 'd') {
      text += QString(kTimingDigits, digit.isDigit() ? digit : QChar('8'));
    } else {
      text += format.mid(i, end - i + 1);
    }
    i = end;
  }
  return text;
}

// A format's widest text in `metrics`: every conversion filled with one digit, the digit that makes
// the text widest; "%04X" takes four, "%d" six (a TimingCount is at most 858993; the same "%d"
// fills the port error code of kPortErrorCodeFormat).
QString WidestText(const QString& format, const QFontMetrics& metrics) {
  if (!format.contains('%')) return format;
  // Each digit in turn, measured in the whole text: advances of single letters round, so the
  // widest letter alone need not make the widest text.
  QString widest;
  for (QChar digit : QStringLiteral("0123456789ABCDEF")) {
    const QString text = Filled(format, digit);
    if (widest.isEmpty() || metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) {
      widest = text;
    }
  }
  return widest;
}

// The width `control` needs for `text` (its own kind of frame and margins included).
int NeededWidth(const QWidget* control, const QString& text) {
  const QString widest = WidestText(text, control->fontMetrics());
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return LineEditNeed(edit, widest);
  if (auto* button = qobject_cast<const QPushButton*>(control)) {
    return PushButtonNeed(button, widest);
  }
  if (auto* label = qobject_cast<const QLabel*>(control);
      label != nullptr && label->pixmap().isNull()) {
    // Its own text as the label measures it; another text it can show, in the same margins.
    const QMargins margins = label->contentsMargins();
    return std::max(label->sizeHint().width(), margins.left() + margins.right() +
                                                   2 * label->margin() +
                                                   label->fontMetrics().horizontalAdvance(widest));
  }
  if (qobject_cast<const QAbstractButton*>(control) != nullptr) return control->sizeHint().width();
  if (qobject_cast<const QProgressBar*>(control) != nullptr && !text.isEmpty()) {
    // The text a bar draws over itself, clear of its frame at both ends.
    constexpr int kBarPadding = 8;
    return control->fontMetrics().horizontalAdvance(widest) + 2 * kBarPadding;
  }
  return 0;
}

struct Item {
  QWidget* widget;
  QRect rect;
  int need;  // the width its texts need; 0 for what shows no text
  Qt::Alignment align;
  bool frame;
  bool stretches;  // widens when room is made inside it
};

bool RowsOverlap(const QRect& a, const QRect& b) {
  return a.top() <= b.bottom() && b.top() <= a.bottom();
}

bool IsTextControl(const QWidget* control) {
  return qobject_cast<const QLabel*>(control) != nullptr ||
         qobject_cast<const QCheckBox*>(control) != nullptr ||
         qobject_cast<const QRadioButton*>(control) != nullptr;
}

// All the controls of one dialog while they are fitted; the geometry goes back at the end.
class Fitter {
 public:
  explicit Fitter(QWidget* dialog) : dialog_(dialog), width_(dialog->width()) {
    for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control->isWindow()) continue;
      Item item{control, control->geometry(), 0, Qt::AlignLeft, false, false};
      if (auto* box = qobject_cast<QGroupBox*>(control)) {
        item.frame = true;
        item.stretches = true;
        item.need = GroupBoxNeed(box);
      } else {
        item.stretches = qobject_cast<QLineEdit*>(control) != nullptr ||
                         qobject_cast<QProgressBar*>(control) != nullptr;
        const QStringList texts = ShownTexts(control) << Text(control);
        for (const QString& text : texts) {
          item.need = std::max(item.need, NeededWidth(control, text));
        }
        if (auto* label = qobject_cast<QLabel*>(control)) item.align = label->alignment();
        if (qobject_cast<QPushButton*>(control) != nullptr) item.align = Qt::AlignHCenter;
      }
      items_.push_back(item);
    }
    // Push buttons of one column and width in the template stay of one width.
    for (Item& a : items_) {
      if (qobject_cast<QPushButton*>(a.widget) == nullptr) continue;
      for (const Item& b : items_) {
        if (qobject_cast<QPushButton*>(b.widget) != nullptr && b.rect.left() == a.rect.left() &&
            b.rect.width() == a.rect.width()) {
          a.need = std::max(a.need, b.need);
        }
      }
    }
    for (const Item& item : items_) template_.push_back(item.rect);
    // Who frames whom, as the template drew it.
    framed_by_.resize(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
      for (std::size_t j = 0; j < items_.size(); ++j) {
        if (i != j && items_[j].frame && items_[j].rect.contains(items_[i].rect)) {
          framed_by_[i].push_back(j);
        }
      }
    }
  }

  // Controls whose rows touch, one ending on the row just above the one where another begins,
  // get a line of air between them, whether they stand near each other sideways or not: the one
  // that shows a line of text in more height than it needs gives it up. So a control that grows
  // sideways never comes to touch the corner of one in the row below.
  void SeparateRows() {
    for (Item& a : items_) {
      for (Item& b : items_) {
        if (&a == &b || a.frame || b.frame || a.rect.bottom() + 1 != b.rect.top()) continue;
        if (HasSpareHeight(a)) {
          a.rect.setBottom(a.rect.bottom() - 1);
        } else if (HasSpareHeight(b)) {
          b.rect.setTop(b.rect.top() + 1);
        }
      }
    }
  }

  static bool HasSpareHeight(const Item& item) {
    if (!IsTextControl(item.widget)) return false;
    int needed = item.widget->fontMetrics().height();
    if (qobject_cast<const QLabel*>(item.widget) == nullptr) {
      needed = std::max(needed, item.widget->style()->pixelMetric(QStyle::PM_IndicatorHeight));
    }
    return item.rect.height() > needed;
  }

  void Run() {
    SeparateRows();
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Left to right, so room made for one control moves only those still to come; frames last,
    // once they know where what they hold stands.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      if (items_[a].frame != items_[b].frame) return !items_[a].frame;
      return items_[a].rect.left() < items_[b].rect.left();
    });
    for (std::size_t i : order) Fit(i);
    AlignRightEdges();
    for (Item& item : items_) {
      const bool text_control = IsTextControl(item.widget);
      // A line of text is as high as the face's line; the template's rows keep their places.
      const int line = item.widget->fontMetrics().height();
      if (text_control && !Text(item.widget).isEmpty() && line > item.rect.height()) {
        item.rect.setTop(item.rect.top() - (line - item.rect.height()) / 2);
        item.rect.setHeight(line);
      }
      item.widget->setGeometry(item.rect);
    }
    dialog_->resize(width_, dialog_->height());
  }

 private:
  bool Frames(std::size_t frame, std::size_t inner) const {
    return std::find(framed_by_[inner].begin(), framed_by_[inner].end(), frame) !=
           framed_by_[inner].end();
  }

  // Lines and bars that ended together in the template end together again: one that grew less
  // than its partner follows it where it has the room.
  void AlignRightEdges() {
    for (std::size_t s = 0; s < items_.size(); ++s) {
      if (!items_[s].stretches || items_[s].frame) continue;
      for (std::size_t g = 0; g < items_.size(); ++g) {
        if (g == s || items_[g].frame || !items_[g].stretches ||
            std::abs(template_[g].right() - template_[s].right()) > 2 ||
            items_[g].rect.right() <= items_[s].rect.right()) {
          continue;
        }
        int insert_at = 0;
        if (items_[g].rect.right() <= RightLimit(s, insert_at)) {
          items_[s].rect.setRight(items_[g].rect.right());
        }
      }
    }
  }

  // The last column item i may use on its right, and where room for more is to be made.
  int RightLimit(std::size_t i, int& insert_at) const {
    const QRect& r = items_[i].rect;
    int limit = width_ - kDialogMargin - 1;
    insert_at = r.right() + 1;
    for (std::size_t j = 0; j < items_.size(); ++j) {
      if (j == i || Frames(i, j)) continue;
      const QRect& other = items_[j].rect;
      if (Frames(j, i)) {
        limit = std::min(limit, other.right() - kFramePadding);
        continue;
      }
      if (!RowsOverlap(r, other) || other.left() <= r.left()) continue;
      limit = std::min(limit, other.left() - kControlGap - 1);
      insert_at = std::min(insert_at, other.left());
    }
    return limit;
  }

  // The first column item i may use on its left.
  int LeftLimit(std::size_t i) const {
    const QRect& r = items_[i].rect;
    int limit = kDialogMargin;
    for (std::size_t j = 0; j < items_.size(); ++j) {
      if (j == i || Frames(i, j)) continue;
      const QRect& other = items_[j].rect;
      if (Frames(j, i)) {
        limit = std::max(limit, other.left() + kFramePadding);
        continue;
      }
      if (!RowsOverlap(r, other) || other.right() >= r.right()) continue;
      limit = std::max(limit, other.right() + kControlGap + 1);
    }
    return limit;
  }

  // Makes `extra` columns of room at `x`: what starts there or to the right moves, what spans it
  // and can widen (frames, lines, bars) widens, and so does the dialog.
  void MakeRoom(int x, int extra, std::size_t except) {
    for (std::size_t j = 0; j < items_.size(); ++j) {
      if (j == except) continue;
      QRect& r = items_[j].rect;
      if (r.left() >= x) {
        r.translate(extra, 0);
      } else if (r.right() >= x && items_[j].stretches) {
        r.setRight(r.right() + extra);
      }
    }
    width_ += extra;
  }

  void Fit(std::size_t i) {
    Item& item = items_[i];
    QRect& r = item.rect;
    if (item.align & Qt::AlignRight) {
      // The text keeps to its right edge: it grows to the left as far as there is room, then
      // takes the rest on the right.
      int insert_at = 0;
      r.setRight(std::min(r.right(), RightLimit(i, insert_at)));
      r.setLeft(std::max(LeftLimit(i), std::min(r.left(), r.right() - item.need + 1)));
      if (r.width() < item.need) {
        const int extra = item.need - r.width();
        MakeRoom(insert_at, extra, i);
        r.setRight(r.right() + extra);
      }
      return;
    }
    int insert_at = 0;
    const int limit = RightLimit(i, insert_at);
    if ((item.align & Qt::AlignHCenter) && item.need > r.width()) {
      // A centred text grows to both sides; what the right has no room for goes to the left.
      const int extra = item.need - r.width();
      const int right_room = std::max(0, limit - r.right());
      const int left_room = std::max(0, r.left() - LeftLimit(i));
      r.setLeft(r.left() - std::min(left_room, std::max(extra - right_room, extra / 2)));
    }
    const int right = std::max(r.left() + item.need - 1, std::min(r.right(), limit));
    if (right > limit) MakeRoom(insert_at, right - limit, i);
    r.setRight(right);
  }

  QWidget* dialog_;
  int width_;
  std::vector<Item> items_;
  std::vector<QRect> template_;  // each item's place before fitting
  std::vector<std::vector<std::size_t>> framed_by_;
};

}  // namespace

void SetShownTexts(QWidget* line, std::span<const std::string_view> texts) {
  QStringList list;
  for (std::string_view text : texts) list << FromUtf8(text);
  line->setProperty(kShownTextsProperty, list);
}

void FitTexts(QWidget* dialog) { Fitter(dialog).Run(); }

}  // namespace corvane
