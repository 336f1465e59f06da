// app/: the window and its start-up.
#pragma once

#include <QWidget>
#include <functional>

class QStackedWidget;
class QTabBar;

// Pages with a strip of tabs along the top. A change of page, by mouse, keyboard or
// program, is first put to the page-changing handler, which may refuse it.
class PageControl : public QWidget {
    Q_OBJECT
public:
    PageControl(const QString& name, QWidget* parent);

    // Adds a page at the end; its tab shows the caption.
    void addPage(QWidget* page, const QString& caption);
    // Makes the page active if the handler allows it; its show signal is emitted even
    // when it was active already.
    void setActivePage(QWidget* page);
    QWidget* activePage() const;
    QList<QWidget*> pages() const;
    QTabBar* tabBar() const { return tabs_; }

    // Asked before every change with the page to come; false, or a failure, keeps the
    // page shown.
    void setOnPageChanging(std::function<bool(QWidget* newPage)> handler) {
        onPageChanging_ = std::move(handler);
    }

signals:
    // A page became visible. Handlers run guarded: the page stays shown when they fail.
    void pageShown(QWidget* page);

private:
    void changeTo(int index);
    QTabBar* tabs_;
    QStackedWidget* stack_;
    std::function<bool(QWidget*)> onPageChanging_;
};
