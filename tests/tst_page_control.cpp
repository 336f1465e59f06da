// The page control's veto, by mouse, keyboard and program, and the pieces the window
// is built from: action buttons and the default error box.
#include "action.h"
#include "errors.h"
#include "gui_test_main.h"
#include "page_control.h"
#include "recording_message_boxes.h"
#include "widgets.h"

#include <QSignalSpy>
#include <QTabBar>

class TestPageControl : public QObject {
    Q_OBJECT
private slots:
    void vetoCoversEveryWayOfChanging_data();
    void vetoCoversEveryWayOfChanging();
    void failingHandlerKeepsThePage();
    void actionButtons();
    void displayedMessage_data();
    void displayedMessage();
};

namespace {

struct Pages {
    Pages()
        : control(QStringLiteral("pgDados"), &window) {
        for (const char* name : {"uno", "dos", "tres"}) {
            auto* page = new QWidget;
            page->setObjectName(QLatin1String(name));
            control.addPage(page, QLatin1String(name));
        }
        control.setGeometry(0, 0, 400, 300);
        window.show();
    }
    QWidget window;
    PageControl control;
};

} // namespace

void TestPageControl::vetoCoversEveryWayOfChanging_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("keyboard") << "keyboard";
    QTest::newRow("program") << "program";
}

void TestPageControl::vetoCoversEveryWayOfChanging() {
    QFETCH(QString, how);
    Pages pages;
    QSignalSpy shown(&pages.control, &PageControl::pageShown);
    QWidget* target = pages.control.pages().at(1);
    bool allow = false;
    QList<QWidget*> asked;
    pages.control.setOnPageChanging([&](QWidget* page) {
        asked << page;
        return allow;
    });
    const auto change = [&] {
        QTabBar* tabs = pages.control.tabBar();
        if (how == "click") {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        } else if (how == "keyboard") {
            tabs->setFocus();
            QTest::keyClick(tabs, Qt::Key_Right);
        } else {
            pages.control.setActivePage(target);
        }
    };
    change();
    QCOMPARE(asked, QList<QWidget*>{target});
    QCOMPARE(pages.control.activePage(), pages.control.pages().at(0));
    QCOMPARE(pages.control.tabBar()->currentIndex(), 0);
    QCOMPARE(shown.count(), 0);

    allow = true;
    change();
    QCOMPARE(pages.control.activePage(), target);
    QCOMPARE(pages.control.tabBar()->currentIndex(), 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).value<QWidget*>(), target);
}

void TestPageControl::failingHandlerKeepsThePage() {
    RecordingMessageBoxes boxes;
    Pages pages;
    pages.control.setOnPageChanging([](QWidget*) -> bool { throw Error("no se puede"); });
    QTabBar* tabs = pages.control.tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QCOMPARE(pages.control.activePage(), pages.control.pages().at(0));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(boxes.texts(), QStringList{"no se puede."});
    QCOMPARE(boxes.shown.at(0).kind, MessageKind::Error);
    QCOMPARE(boxes.shown.at(0).title, applicationTitle);
}

void TestPageControl::actionButtons() {
    QWidget window;
    Action action("ActionPrueba", "Prueba", QKeySequence(Qt::Key_F3), &window);
    window.addAction(&action);
    int executed = 0;
    action.setOnExecute([&] { ++executed; });
    ActionButton plain("btnPlain", action, &window);
    ActionButton own("btnOwn", action, &window);
    int ownClicks = 0;
    own.setOnClick([&] { ++ownClicks; });
    own.move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(plain.text(), QString("Prueba"));
    QTest::mouseClick(&plain, Qt::LeftButton);
    QTest::mouseClick(&own, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_F3);
    QCOMPARE(executed, 2);
    QCOMPARE(ownClicks, 1);

    action.setEnabled(false);
    QVERIFY(!plain.isEnabled());
    QVERIFY(!own.isEnabled());
    QTest::mouseClick(&plain, Qt::LeftButton);
    QTest::mouseClick(&own, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_F3);
    action.execute();
    QCOMPARE(executed, 2);
    QCOMPARE(ownClicks, 1);
    action.setText("Otra");
    QCOMPARE(own.text(), QString("Otra"));
}

void TestPageControl::displayedMessage_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "no such table"
                            << "no such table.";
    QTest::newRow("full stop") << "Hecho."
                               << "Hecho.";
    QTest::newRow("exclamation") << "Hecho!"
                                 << "Hecho!";
    QTest::newRow("closing bracket") << "(EQVPLFI.NCODIEQVP)"
                                     << "(EQVPLFI.NCODIEQVP)";
    QTest::newRow("quote") << "field 'X'"
                           << "field 'X'";
    QTest::newRow("digit") << "ORA-00942"
                           << "ORA-00942.";
    QTest::newRow("accented") << "conección"
                              << "conección.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPageControl::displayedMessage() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(::displayedMessage(message), shown);
}

QUENDAL_GUI_TEST_MAIN(TestPageControl)
#include "tst_page_control.moc"
