// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/clock.h"

#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>
#include <array>
#include <deque>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
class QTimer;
class QValueAxis;
class QDateTimeAxis;
class QXYSeries;
class QScatterSeries;
class QLineSeries;
QT_END_NAMESPACE

namespace Ui {
class TLinkMonitor;
}

namespace rt {

struct Language;
class DialogService;
class FileDialogs;
class LinkMonitor;
class Settings;

// The link monitor's window: the last ten minutes of the link in three charts sharing the time axis
// (bytes per second, line errors per second, the error-rate test), port events marked on them, and
// the history saved as CSV or as a picture. It samples once a second while it is open, never when closed.
class TLinkMonitor : public QWidget {
    Q_OBJECT
public:
    // What the charts draw.
    enum class Plot { Rx, Tx, Parity, Framing, Overrun, Break, Exchange, Running, RoundTrip };
    static constexpr int PlotCount = 9;

    TLinkMonitor(LinkMonitor& monitor, const Language& lang, DialogService& dialogs, Settings& settings,
                 const Clock& clock = SystemClock(), QWidget* parent = nullptr);
    ~TLinkMonitor() override;

    Ui::TLinkMonitor* ui() const { return ui_.get(); }
    QTimer* timer() const { return timer_; }
    // Where the file dialogs come from; must outlive the window. Set before the first save.
    void setFileDialogs(FileDialogs* files) { files_ = files; }

    // The texts drawn in the charts (titles, axes, legends), in the language of the run.
    void useLanguage();

    // Every second while the window is open: a sample, the charts drawn again.
    void Timer_MonitorTimer();
    void Button_SaveDataClick();
    void Button_SavePictureClick();
    // A point under the mouse: its time and value are shown below the charts (and as a tooltip).
    void pointHovered(Plot plot, const QPointF& point, bool over);

    // What the charts show, for a look from outside: the points of each unbroken piece of a plot,
    // the texts of the port markers, and every text drawn (titles, axes, legend names).
    QList<QList<QPointF>> segments(Plot plot) const;
    QStringList markerTexts() const;
    QStringList chartTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Drawn {
        std::vector<QXYSeries*> series;  // every series made for the plot; the first stands in the legend
        std::deque<QXYSeries*> live;     // the unbroken pieces shown, oldest first, none empty
        std::vector<QXYSeries*> spare;   // emptied pieces, taken again before a new one is made
        bool joined = false;             // the next point continues the newest piece
    };
    struct ChartParts {
        QChart* chart = nullptr;
        QDateTimeAxis* time = nullptr;
        QValueAxis* value = nullptr;
        std::vector<QLineSeries*> markerLines;
        std::vector<QScatterSeries*> markerLabels;
    };
    QXYSeries* addSeries(Plot plot, std::size_t piece);
    QXYSeries* newPiece(Plot plot);
    void redraw();
    void drawMarkers(ChartParts& parts, bool labelled, double top);
    void armTimer();
    QString plotName(Plot plot) const;
    QString plotUnit(Plot plot) const;
    QString askFile(const QString& caption, const QString& baseName, const QString& filter);
    void tellNotSaved(const QString& en, const QString& zh, const QString& path, const QString& reason);

    std::unique_ptr<Ui::TLinkMonitor> ui_;
    LinkMonitor& monitor_;
    const Language& lang_;
    DialogService& dialogs_;
    Settings& settings_;
    const Clock& clock_;
    FileDialogs* files_ = nullptr;
    QTimer* timer_ = nullptr;
    std::array<ChartParts, 3> charts_;  // bytes, errors, test
    QValueAxis* roundTripAxis_ = nullptr;
    std::array<Drawn, PlotCount> plots_;
    QStringList markerTexts_;
    std::uint64_t drawn_ = ~std::uint64_t{0};  // the monitor's taken() when last drawn; ~0: draw all again
    double lastX_ = 0;                          // the newest sample drawn, milliseconds since the epoch
};

} // namespace rt
