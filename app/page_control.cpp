/*
 * Shows one tab strip over a stack of pages, and the strip's current tab drives the stack through
 * changeTo. changeTo asks onPageChanging_ before switching and sets the tab back when the answer
 * is no. pageShown is emitted once a page is current, and again when setActivePage names the page
 * already shown. addPage keeps the tab on the stack's current page without running the change
 * handler.
 */
#include "page_control.h"

#include "event_guard.h"

#include <QApplication>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Tabs with the narrow margins of the strip the window was designed with, so that the ten
// captions fit its width.
class CompactTabStyle : public QProxyStyle {
public:
    // Built on a new base style with the application style's name, and parented to the owner so it
    // is deleted with the control.
    explicit CompactTabStyle(QObject* owner)
        : QProxyStyle(QApplication::style()->name()) {
        setParent(owner);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Only the horizontal space inside each tab is narrowed; every other metric is the base
        // style's.
        if (metric == PM_TabBarTabHSpace)
            return 10;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

PageControl::PageControl(const QString& name, QWidget* parent)
    : QWidget(parent)
    , tabs_(new QTabBar(this))
    , stack_(new QStackedWidget(this)) {
    setObjectName(name);
    tabs_->setObjectName(name + QStringLiteral("Tabs"));
    tabs_->setExpanding(false);
    // Every tab stays in sight, as on the strip the window was designed with.
    tabs_->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    tabs_->setStyle(new CompactTabStyle(this));
    tabs_->setDrawBase(true);
    tabs_->setFixedHeight(24);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs_);
    layout->addWidget(stack_);
    connect(tabs_, &QTabBar::currentChanged, this, &PageControl::changeTo);
}

void PageControl::addPage(QWidget* page, const QString& caption) {
    stack_->addWidget(page);
    // Blocked so that adding a tab never reaches changeTo; the tab is put on the stack's current
    // page directly instead.
    const QSignalBlocker blocker(tabs_);
    tabs_->addTab(caption);
    tabs_->setCurrentIndex(stack_->currentIndex());
}

void PageControl::setActivePage(QWidget* page) {
    const int index = stack_->indexOf(page);
    // The strip would not signal for the tab already current, so pageShown is emitted here.
    if (index == stack_->currentIndex())
        emit pageShown(page);
    else
        tabs_->setCurrentIndex(index);
}

QWidget* PageControl::activePage() const {
    return stack_->currentWidget();
}

QList<QWidget*> PageControl::pages() const {
    QList<QWidget*> all;
    for (int i = 0; i < stack_->count(); ++i)
        all << stack_->widget(i);
    return all;
}

void PageControl::changeTo(int index) {
    if (index < 0 || index == stack_->currentIndex())
        return;
    QWidget* page = stack_->widget(index);
    // A handler that fails refuses the change.
    bool allowed = !onPageChanging_;
    if (onPageChanging_)
        runGuarded([&] { allowed = onPageChanging_(page); });
    if (!allowed) {
        // The tab goes back to the stack's page with signals blocked, so this does not call
        // changeTo again.
        const QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(stack_->currentIndex());
        return;
    }
    // The stack changes only after the change was allowed, so pageShown names the page now
    // displayed.
    stack_->setCurrentIndex(index);
    emit pageShown(page);
}
