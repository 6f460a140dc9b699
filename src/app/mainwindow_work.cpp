// Long commands of the main window on a thread of the short-work pool (Parallel::pool()): the window keeps
// painting and answering while they run, shows their progress and lets the operator stop those that can stop.
#include "mainwindow.h"

#include "backgroundwork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {
// Work that ends sooner shows no progress at all.
constexpr int kShowProgressAfterMs = 500;
constexpr int kProgressStepMs = 100;
} // namespace

void MainWindow::runInBackground(const QString& what, WorkProgress& progress, bool stoppable,
                                 const std::function<void()>& work) {
    m_busy = true;
    m_work = stoppable ? &progress : nullptr;
    // What the operator may not do meanwhile is disabled, not queued: the commands of this window and
    // every other window of the program, which read or change the same database.
    QList<QPointer<QWidget>> disabled;
    auto disable = [&](QWidget* w) {
        if (w && w->isEnabled()) {
            w->setEnabled(false);
            disabled << w;
        }
    };
    disable(centralWidget());
    disable(menuBar());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != this && top->isVisible() && !qobject_cast<QMenu*>(top)) disable(top);
    // The command's own busy cursor, if it has one, stays.
    const bool cursor = !QApplication::overrideCursor();
    if (cursor) QApplication::setOverrideCursor(Qt::BusyCursor);

    // Without a text of its own the command shows its progress itself.
    auto* label = new QLabel(what, statusBar());
    label->setObjectName(QStringLiteral("WorkLabel"));
    auto* bar = new QProgressBar(statusBar());
    bar->setObjectName(QStringLiteral("WorkProgressBar"));
    bar->setMaximumWidth(200);
    auto* stop = new QPushButton(QStringLiteral("Прервать"), statusBar());
    stop->setObjectName(QStringLiteral("WorkStopButton"));
    connect(stop, &QPushButton::clicked, this, [&progress, stop] {
        progress.stop = true;
        stop->setEnabled(false);
    });
    statusBar()->addWidget(label);
    statusBar()->addWidget(bar);
    statusBar()->addWidget(stop);
    label->hide();
    bar->hide();
    stop->hide();

    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(kProgressStepMs);
    connect(&tick, &QTimer::timeout, this, [&] {
        if (clock.elapsed() < kShowProgressAfterMs || what.isEmpty()) return;
        label->show();
        bar->show();
        stop->setVisible(stoppable);
        const qint64 total = progress.total.load(), done = progress.done.load();
        if (total > 0) {
            bar->setRange(0, 1000);
            bar->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
        } else {
            bar->setRange(0, 0); // still busy, how far unknown
        }
    });
    tick.start();

    RunWhileAnswering(work);

    tick.stop();
    delete stop;
    delete bar;
    delete label;
    if (cursor) QApplication::restoreOverrideCursor();
    for (const QPointer<QWidget>& w : disabled)
        if (w) w->setEnabled(true);
    m_work = nullptr;
    m_busy = false;
}
