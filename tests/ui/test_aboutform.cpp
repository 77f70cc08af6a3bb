// The About box on its real widgets, headless: what it shows, and that it
// closes by itself after its interval (counted afresh at each showing) or at
// once on a press of any button anywhere.

#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "resources/EmbeddedDataSets.h"
#include "ui/AboutForm.h"
#include "ui/MVXFileVersion.h"

using cep::TAboutBox;
using cep::TMVXFileVersion;

namespace {

// A build that carries the generated release says so after its version.
QString SampleSuffix() {
    return cep::EmbeddedDataSets().IsSample() ? QStringLiteral(" - dados de exemplo") : QString();
}

}  // namespace

namespace {

/// A bound for showings that must end by the box's own doing: only a box
/// that never closes reaches it.
constexpr int kGuardMs = 60000;

/// Runs `during` once the box is shown modally, and shows it; a box still
/// open after `limitMs` is closed with the result 99, so no test blocks.
int ShowModal(TAboutBox& box, std::function<void()> during = {}, int limitMs = 5000) {
    if (during)
        QTimer::singleShot(0, &box, during);
    QTimer::singleShot(limitMs, &box, [&box] {
        if (box.isVisible())
            box.done(99);
    });
    return box.exec();
}

}  // namespace

class TestAboutForm : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { own.SetFileName(QCoreApplication::applicationFilePath()); }

    void showsTitleVersionAndText() {
        TAboutBox box(own);
        QCOMPARE(box.size(), QSize(304, 201));
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!box.isVisible());
        struct Label {
            const char* name;
            QString text;
            int points;
            bool bold;
        } labels[] = {
            {"lblTitulo", QString::fromUtf8("Atualização da Tabela de CEP"), 12, true},
            {"lblSubTitulo1", "Sobre:", 10, true},
            {"lblTexto1",
             QString::fromUtf8("Este aplicativo tem como objetivo, a atualização da tabela de "
                               "CEP dos Sistemas LUMEX, VORTAN e QUELMARPREF."),
             10, false},
            {"lblVersao", "v1.2.0.1" + SampleSuffix(), 10, true},
            {"lblCopyright", QString::fromUtf8("Copyright © 2026 Morvalex"), 8, true},
        };
        for (const Label& l : labels) {
            auto* label = box.findChild<QLabel*>(l.name);
            QVERIFY2(label, l.name);
            QCOMPARE(label->text(), l.text);
            QCOMPARE(label->font().pointSize(), l.points);
            QCOMPARE(label->font().bold(), l.bold);
            QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("Liberation Sans"));
        }
        auto* text = box.findChild<QLabel*>("lblTexto1");
        QCOMPARE(text->size(), QSize(288, 71));
        QVERIFY(text->wordWrap());
        QVERIFY(box.findChild<QLabel*>("lblVersao")->alignment() & Qt::AlignRight);
        QCOMPARE(box.findChild<QWidget*>("shpLinha")->size(), QSize(289, 1));
        auto* image = box.findChild<QLabel*>("Image1");
        QCOMPARE(image->size(), QSize(32, 32));
        QCOMPARE(image->pixmap().size(), QSize(32, 32));
        QCOMPARE(box.findChild<QWidget*>("Shape1")->geometry(), box.rect());
        QCOMPARE(box.findChild<QTimer*>("Timer1")->interval(), 10000);
    }

    void versionIsTakenOnceAtCreation() {
        TMVXFileVersion version;
        version.SetFileName(QStringLiteral("/bin/true"));  // no version information
        TAboutBox bare(version);
        QCOMPARE(bare.findChild<QLabel*>("lblVersao")->text(), "v" + SampleSuffix());
        version.SetFileName(QCoreApplication::applicationFilePath());
        QCOMPARE(bare.findChild<QLabel*>("lblVersao")->text(), "v" + SampleSuffix());
    }

    void closesByItselfAtEachShowing() {
        TAboutBox box(own);
        auto* timer = box.findChild<QTimer*>("Timer1");
        timer->setInterval(400);
        QVERIFY(!timer->isActive());

        // Closed by its own timer: the test's guard (a minute) would give 99.
        QCOMPARE(ShowModal(box, {}, kGuardMs), int(QDialog::Rejected));
        QVERIFY(!box.isVisible());
        QVERIFY(!timer->isActive());

        // Pressed three quarters into a showing, then shown again: the new
        // showing gets the whole interval, not the quarter left of the first,
        // so it is still open halfway through. Each moment is a precise timer
        // started just before its showing: Qt fires timers in the order they
        // fall due (the coarse Timer1 at most 5 % early), however late the
        // event loop gets to them.
        bool runningAtPress = false;
        QTimer press;
        press.setSingleShot(true);
        press.setTimerType(Qt::PreciseTimer);
        connect(&press, &QTimer::timeout, &box, [&] {
            runningAtPress = timer->isActive();
            QTest::mousePress(box.findChild<QWidget*>("Shape1"), Qt::LeftButton);
        });
        press.start(timer->interval() * 3 / 4);
        QCOMPARE(ShowModal(box, {}, kGuardMs), int(QDialog::Rejected));
        QVERIFY(runningAtPress);
        QVERIFY(!timer->isActive());

        bool openHalfway = false;
        QTimer probe;
        probe.setSingleShot(true);
        probe.setTimerType(Qt::PreciseTimer);
        connect(&probe, &QTimer::timeout, &box, [&] { openHalfway = box.isVisible(); });
        probe.start(timer->interval() / 2);
        QCOMPARE(ShowModal(box, {}, kGuardMs), int(QDialog::Rejected));
        QVERIFY(openHalfway);
        QVERIFY(!timer->isActive());
    }

    void closesOnAnyPressAnywhere() {
        TAboutBox box(own);  // ten seconds: the press closes it, not the timer
        const QPoint places[] = {{0, 0}, {152, 100}, {20, 20}, {100, 15}, {60, 54}, {300, 197}};
        const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        for (const QPoint& place : places) {
            for (Qt::MouseButton button : buttons) {
                bool closedByPress = false;
                const int result = ShowModal(box, [&] {
                    QWidget* target = box.childAt(place);
                    QVERIFY(target);
                    QCOMPARE(target->objectName(), QStringLiteral("Shape1"));
                    QTest::mousePress(target, button, {}, target->mapFrom(&box, place));
                    closedByPress = !box.isVisible();
                });
                QCOMPARE(result, int(QDialog::Rejected));
                QVERIFY2(closedByPress, qPrintable(QString::number(button)));
                QVERIFY(!box.isVisible());
            }
        }
    }

    void shadowFollowsTheBox() {
        TAboutBox box(own);
        auto* shadow = box.findChild<QObject*>("LMDFormShadow1");
        QVERIFY(shadow);
        auto* right = box.findChild<QWidget*>("LMDFormShadow1Right");
        auto* bottom = box.findChild<QWidget*>("LMDFormShadow1Bottom");
        QVERIFY(right && bottom);
        ShowModal(box, [&] {
            QTRY_VERIFY(right->isVisible() && bottom->isVisible());
            QVERIFY(right->isWindow() && bottom->isWindow());
            const QRect g = box.frameGeometry();
            QCOMPARE(right->geometry(), QRect(g.right() + 1, g.top() + 6, 6, g.height()));
            QCOMPARE(bottom->geometry(), QRect(g.left() + 6, g.bottom() + 1, g.width() - 6, 6));
            box.move(box.pos() + QPoint(20, 10));
            QTRY_COMPARE(right->geometry().topLeft(),
                         box.frameGeometry().topRight() + QPoint(1, 6));
            box.close();
        });
        QVERIFY(!right->isVisible() && !bottom->isVisible());
    }

  private:
    TMVXFileVersion own;
};

QTEST_MAIN(TestAboutForm)
#include "test_aboutform.moc"
