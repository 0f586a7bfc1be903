#include "shell_setup.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>

#include "face_install.h"
#include "text_fit.h"

static void InitResources() { Q_INIT_RESOURCE(corvane); }

namespace corvane {
namespace {

// The template face first, then IPAPGothic, which is metric-compatible with it, then any face
// that has Japanese. Resolved here rather than left to fontconfig, which would answer an unknown
// family with the default face and its much wider Latin letters.
QStringList& Families() {
  static QStringList families;
  return families;
}

// Fusion with the indicator metrics of the platform the templates were drawn for: 13 px boxes and
// a narrow gap before the text, so the texts fit the controls' template widths.
class TemplateStyle : public QProxyStyle {
 public:
  TemplateStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
        return 13;
      case PM_CheckBoxLabelSpacing:
      case PM_RadioButtonLabelSpacing:
        return 4;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
};

}  // namespace

bool InstallQtTexts(Language language) {
  static QTranslator qt_texts;
  QCoreApplication::removeTranslator(&qt_texts);
  // Qt's texts are English of themselves.
  if (language != Language::kJapanese) return false;
  if (qt_texts.isEmpty() &&
      !qt_texts.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return QCoreApplication::installTranslator(&qt_texts);
}

void InitShell() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()); app != nullptr) {
    QApplication::setStyle(new TemplateStyle);
  }
  InitResources();
  // Before the first window: the templates take their texts from the face as they are built.
  InstallQtTexts(InstallFace());
  const QStringList installed = QFontDatabase::families();
  QStringList families;
  for (const QString& family : {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")}) {
    if (installed.contains(family)) families << family;
  }
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
    if (!families.contains(family)) families << family;
  }
  Families() = families;
}

// The templates are laid out for the template face at 12 px, whose Latin letters average 6 px (its
// base unit, 4 dialog units). The fallbacks' letters are wider (IPAPGothic's 7.1 px at 12 px), so
// they come one pixel smaller and keep to their controls.
int TemplatePixelSize() {
  const QStringList& families = Families();
  const bool template_face = !families.isEmpty() && (families.front() == "ＭＳ Ｐゴシック" ||
                                                     families.front() == "MS PGothic");
  return template_face ? 12 : 11;
}

void ApplyTemplateFont(QWidget* dialog) {
  QFont font = dialog->font();
  if (!Families().isEmpty()) font.setFamilies(Families());
  font.setPixelSize(TemplatePixelSize());
  dialog->setFont(font);
  FitTexts(dialog);
}

void LowerGroupBoxes(QWidget* dialog) {
  for (QGroupBox* box : dialog->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    box->lower();
  }
}

}  // namespace corvane

namespace corvane {

void KeepOneTabStopPerRadioGroup(QWidget* dialog) {
  const QList<QRadioButton*> radios =
      dialog->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  const auto restop = [radios] {
    bool any_checked = false;
    for (QRadioButton* radio : radios) any_checked = any_checked || radio->isChecked();
    for (QRadioButton* radio : radios) {
      radio->setFocusPolicy(!any_checked || radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
  };
  for (QRadioButton* radio : radios) QObject::connect(radio, &QRadioButton::toggled, radio, restop);
  restop();
}

// A title bar draws the title beside the window's icon and its buttons (a window manager's
// minimise, maximise and close: openbox draws all three even on a fixed-size dialog); a dialog
// narrower than that cuts its title. The title bar's face is the window manager's, not ours:
// measured in a bold sans face a little larger than the usual 8 point title face, with room for
// the icon and three buttons.
int TitleBarWidth(const QString& title) {
  QFont face(QStringLiteral("sans"));
  face.setPointSize(9);
  face.setBold(true);
  constexpr int kIconAndButtons = 4 * 22 + 24;
  return QFontMetrics(face).horizontalAdvance(title) + kIconAndButtons;
}

namespace {
void WidenForTitle(QDialog* dialog) {
  const int needed = TitleBarWidth(dialog->windowTitle());
  if (dialog->width() < needed) dialog->resize(needed, dialog->height());
}
}  // namespace

void FinishTemplateDialog(QDialog* dialog) {
  ApplyTemplateFont(dialog);
  LowerGroupBoxes(dialog);
  KeepOneTabStopPerRadioGroup(dialog);
  WidenForTitle(dialog);
  dialog->setFixedSize(dialog->size());
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

}  // namespace corvane
