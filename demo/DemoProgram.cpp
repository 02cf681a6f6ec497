// One program of the demo collection: copied as a.exe … z.exe, it shows which letter it is
// and that letter's summary from Sommaire.txt, and closes on a click or Escape.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QString>
#include <QWidget>

#include "core/Summaries.h"

namespace {

const QColor kBackground(0xFF, 0xF3, 0x8B);
const QColor kInk(0x00, 0x0C, 0x74);

// Line `index` (0 for "a") of the summary file, read as the menu reads it.
QString ReadSummary(const QString& path, int index) {
  const core::SummaryReading reading = core::ReadSummaryFile(path.toStdString(), "");
  if (reading.Error != 0) return {};
  return QString::fromStdString(reading.Entries[static_cast<size_t>(index)]);
}

class DemoWindow : public QWidget {
 public:
  DemoWindow(const QString& letter, const QString& summary)
      : letter_(letter), summary_(summary) {
    setWindowTitle(letter_.isEmpty() ? QStringLiteral("Collection Quillore")
                                     : QStringLiteral("Programme %1").arg(letter_));
    setFixedSize(420, 220);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBackground);
    colours.setColor(QPalette::WindowText, kInk);
    setPalette(colours);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(kInk);
    const QRect area = rect().adjusted(24, 20, -24, -18);

    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(21);
    title.setBold(true);
    painter.setFont(title);
    // French quotes hold the letter with no-break spaces.
    const QString heading = letter_.isEmpty()
                                ? QStringLiteral("Programme de la collection")
                                : QStringLiteral("Programme «\u00A0%1\u00A0» de la collection").arg(letter_);
    painter.drawText(QRect(area.left(), area.top(), area.width(), 34), Qt::AlignHCenter | Qt::AlignTop,
                     heading);

    QFont body(QStringLiteral("Liberation Sans"));
    body.setPixelSize(15);
    painter.setFont(body);
    const QString text = summary_.isEmpty() ? QStringLiteral("(pas de sommaire pour ce programme)") : summary_;
    painter.drawText(QRect(area.left(), area.top() + 40, area.width(), area.height() - 70),
                     Qt::AlignCenter | Qt::TextWordWrap, text);

    QFont hint(QStringLiteral("Liberation Sans"));
    hint.setPixelSize(12);
    hint.setItalic(true);
    painter.setFont(hint);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Cliquez ou appuyez sur Échap pour fermer."));
  }

  void mousePressEvent(QMouseEvent*) override { close(); }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape)
      close();
    else
      QWidget::keyPressEvent(event);
  }

 private:
  QString letter_;
  QString summary_;
};

}  // namespace

int main(int argc, char* argv[]) {
  // The menu runs on X11; so does each program it starts, unless told otherwise.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

  // "c.exe" is program "c"; any other name is not a letter of the collection.
  const QString base = QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).fileName();
  const QString stem = base.section(QLatin1Char('.'), 0, 0);
  QString letter;
  if (stem.size() == 1 && stem[0] >= QLatin1Char('a') && stem[0] <= QLatin1Char('z')) letter = stem;

  QApplication application(argc, argv);
  QString summary;
  if (!letter.isEmpty()) {
    const int index = letter[0].unicode() - 'a';
    summary = ReadSummary(QStringLiteral("Sommaire.txt"), index);
    // Started from elsewhere than its own directory: the summary file stands beside the program.
    if (summary.isEmpty() && !QFileInfo::exists(QStringLiteral("Sommaire.txt")))
      summary = ReadSummary(QCoreApplication::applicationDirPath() + QStringLiteral("/Sommaire.txt"), index);
  }

  DemoWindow window(letter, summary);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  window.show();
  window.raise();
  window.activateWindow();
  return application.exec();
}
