// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/link_monitor_window.h"

#include "core/dialogs.h"
#include "core/language.h"
#include "core/settings.h"
#include "mainwindow/file_dialogs.h"
#include "terminal/link_monitor.h"
#include "ui_link_monitor_window.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QSaveFile>
#include <QScatterSeries>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace rt {

namespace {

using Plot = TLinkMonitor::Plot;

// Read by askFile with the home folder as the default, and rewritten after each chosen path, so
// the data and picture saves share one remembered folder.
const QString FolderKey = QStringLiteral("monitor/folder");  // where the last save went

// One row per plot: chart picks the entry in charts_, scatter picks QScatterSeries over
// QLineSeries in addSeries and keeps the plot from being cut into pieces in redraw, and rightAxis
// attaches the series to roundTripAxis_ and sends its highest value to the round trip's own top.
struct PlotStyle {
    Plot plot;
    int chart;        // 0 bytes, 1 errors, 2 test
    QColor color;
    bool scatter;     // points only: one per exchange
    bool rightAxis;   // the round trip's milliseconds
};

// Rows follow the order of the Plot enum, because Styles[index(plot)] must find the plot's own
// row; a new plot needs its row here in the same place and PlotCount raised to match.
const PlotStyle Styles[TLinkMonitor::PlotCount] = {
    {Plot::Rx, 0, QColor(0x1f, 0x77, 0xb4), false, false},
    {Plot::Tx, 0, QColor(0xff, 0x7f, 0x0e), false, false},
    {Plot::Parity, 1, QColor(0xd6, 0x27, 0x28), false, false},
    {Plot::Framing, 1, QColor(0x94, 0x67, 0xbd), false, false},
    {Plot::Overrun, 1, QColor(0x8c, 0x56, 0x4b), false, false},
    {Plot::Break, 1, QColor(0x7f, 0x7f, 0x7f), false, false},
    {Plot::Exchange, 2, QColor(0x2c, 0xa0, 0x2c), true, false},
    {Plot::Running, 2, QColor(0x17, 0x80, 0x3a), false, false},
    {Plot::RoundTrip, 2, QColor(0x1f, 0x77, 0xb4), false, true},
};

// The enum's position, used to index both Styles and plots_.
int index(Plot plot) { return static_cast<int>(plot); }

// The value a sample gives a plot; none where it has none (a gap, no test, no exchange).
std::optional<double> valueOf(const MonitorSample& s, Plot plot)
{
    // The link's counts have a value only while the port is open; Exchange passes the sample's
    // optional through, so a scatter point appears for each second with an exchange; Running
    // counts only while the test is on.
    switch (plot) {
    case Plot::Rx: return s.open ? std::optional<double>(static_cast<double>(s.rxBytes)) : std::nullopt;
    case Plot::Tx: return s.open ? std::optional<double>(static_cast<double>(s.txBytes)) : std::nullopt;
    case Plot::Parity: return s.open ? std::optional<double>(static_cast<double>(s.errors.parity)) : std::nullopt;
    case Plot::Framing: return s.open ? std::optional<double>(static_cast<double>(s.errors.framing)) : std::nullopt;
    case Plot::Overrun: return s.open ? std::optional<double>(static_cast<double>(s.errors.overrun)) : std::nullopt;
    case Plot::Break: return s.open ? std::optional<double>(static_cast<double>(s.errors.brk)) : std::nullopt;
    case Plot::Exchange: return s.exchangeRate;
    case Plot::Running: return s.testOn ? s.runningRate : std::nullopt;
    case Plot::RoundTrip:
        return s.roundTripMs ? std::optional<double>(static_cast<double>(*s.roundTripMs)) : std::nullopt;
    }
    return std::nullopt;
}

// Where a plot breaks: a second without a port (or not sampled) for the link's counts, a second without
// the test for the test's plots. The round trip has a value only every other second or so; it breaks
// only where the test stopped or the port went.
bool breaksAt(const MonitorSample& s, Plot plot)
{
    // Exchange falls to the default case, but redraw never asks a scatter plot where it breaks. A
    // second where the round trip merely lacks a value does not break its line; valueOf's empty
    // result skips that second and the next value joins the same piece.
    switch (plot) {
    case Plot::Running: return !s.testOn || !s.runningRate;
    case Plot::RoundTrip: return !s.testOn || !s.open;
    default: return !s.open;
    }
}

// Five ticks give four steps between them, the divisor in niceTop.
constexpr int ValueTicks = 5;

// The top of a value axis: four steps of 1, 2 or 5 times a power of ten, so every label is a whole number.
double niceTop(double highest, double least)
{
    // The step that puts the top 10% above the highest value, and never below least. For example,
    // highest 230 and least 10 give 253 / 4 = 63.25.
    const double wanted = std::max(least, highest * 1.1) / (ValueTicks - 1);
    // The largest power of ten not above wanted: for 63.25 it is 10. The callers pass a positive
    // least, so wanted is above zero.
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = power;
    // The candidates 10, 20 and 50 fall short of 63.25, and 100 is the first to reach it. The
    // factor 10 always ends the loop, because wanted is below ten times power.
    for (const double f : {1.0, 2.0, 5.0, 10.0}) {
        step = f * power;
        if (step >= wanted)
            break;
    }
    // 100 * 4 gives a top of 400 with labels 0, 100, 200, 300, 400. With highest 0 and least 2,
    // wanted is 0.5 and the step is 0.5; the floor of 1 makes the top 4, keeping the labels whole.
    return std::max(1.0, step) * (ValueTicks - 1);
}

} // namespace

// The ui file must give each chart frame a layout. The round-trip axis must exist before any
// series is made, because addSeries attaches the RoundTrip series to it.
TLinkMonitor::TLinkMonitor(LinkMonitor& monitor, const Language& lang, DialogService& dialogs, Settings& settings,
                           const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui_(std::make_unique<Ui::TLinkMonitor>()),
      monitor_(monitor),
      lang_(lang),
      dialogs_(dialogs),
      settings_(settings),
      clock_(clock)
{
    ui_->setupUi(this);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer_Monitor"));
    timer_->setSingleShot(true);  // re-armed for the next whole second after each sample
    // A precise timer keeps the wake close to the requested millisecond, just after the whole
    // second armTimer aims for.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &TLinkMonitor::Timer_MonitorTimer);
    connect(ui_->Button_SaveData, &QPushButton::clicked, this, &TLinkMonitor::Button_SaveDataClick);
    connect(ui_->Button_SavePicture, &QPushButton::clicked, this, &TLinkMonitor::Button_SavePictureClick);
    connect(ui_->Button_Close, &QPushButton::clicked, this, &QWidget::close);

    // In the order of charts_ (bytes, errors, test), which matches the chart numbers in Styles.
    QFrame* frames[] = {ui_->Chart_Bytes, ui_->Chart_Errors, ui_->Chart_Test};
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        ChartParts& c = charts_[i];
        c.chart = new QChart();
        c.chart->legend()->setAlignment(Qt::AlignRight);
        c.chart->setMargins(QMargins(4, 2, 4, 2));
        c.chart->setAnimationOptions(QChart::NoAnimation);
        c.time = new QDateTimeAxis(c.chart);
        c.time->setFormat(QStringLiteral("HH:mm"));
        c.time->setTickCount(6);  // a mark every two minutes
        c.chart->addAxis(c.time, Qt::AlignBottom);
        c.value = new QValueAxis(c.chart);
        // The test chart's left axis shows the success percentage, fixed below to 0..100; the
        // other two axes show whole counts.
        c.value->setLabelFormat(i == 2 ? QStringLiteral("%.0f") : QStringLiteral("%d"));
        c.value->setTickCount(ValueTicks);
        c.chart->addAxis(c.value, Qt::AlignLeft);
        // The view sits in the frame's layout; the chart is handed to the view.
        auto* view = new QChartView(c.chart, frames[i]);
        view->setObjectName(frames[i]->objectName() + QStringLiteral("_View"));
        view->setAccessibleName(frames[i]->accessibleName());
        // Without antialiasing: the charts are drawn again every second, and smooth lines cost several
        // times as much.
        view->setRenderHint(QPainter::Antialiasing, false);
        frames[i]->layout()->addWidget(view);
    }
    // This range is never changed again, unlike the other value axes, whose tops redraw sets from
    // the data.
    charts_[2].value->setRange(0, 100);
    // Created before any series, because addSeries attaches the RoundTrip series to it.
    roundTripAxis_ = new QValueAxis(charts_[2].chart);
    roundTripAxis_->setLabelFormat(QStringLiteral("%d"));
    roundTripAxis_->setTickCount(ValueTicks);
    charts_[2].chart->addAxis(roundTripAxis_, Qt::AlignRight);
    // Axis titles a point smaller: beside labels of one digit a chart leaves its upright title too narrow
    // a strip for a line of Chinese, and the title would be cut down to dots.
    for (ChartParts& c : charts_) {
        // Includes the round-trip axis, since it was added to the test chart above.
        for (QAbstractAxis* axis : c.chart->axes()) {
            QFont font = axis->titleFont();
            // pointSizeF is not positive when the font's size was given in pixels, so the pixel
            // size is reduced instead.
            if (font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() - 1);
            else
                font.setPixelSize(font.pixelSize() - 1);
            axis->setTitleFont(font);
        }
    }
    // Each plot starts with one series, piece 0, held as a spare so the first newPiece takes it.
    // Being first in series, it keeps the visible legend entry and gives chartTexts its name.
    for (const PlotStyle& style : Styles)
        plots_[static_cast<std::size_t>(index(style.plot))].spare.push_back(addSeries(style.plot, 0));
    // Sets every title and name, then marks everything to be drawn again.
    useLanguage();
    redraw();
}

// Stops sampling even if the window is destroyed without being hidden first.
TLinkMonitor::~TLinkMonitor() { monitor_.stop(); }

// Makes one piece of a plot, puts it on its chart with its axes, and records it in the plot's
// series list. piece is the number of series already made for the plot, so only the first keeps
// its legend marker.
QXYSeries* TLinkMonitor::addSeries(Plot plot, std::size_t piece)
{
    const PlotStyle& style = Styles[index(plot)];
    ChartParts& parts = charts_[static_cast<std::size_t>(style.chart)];
    QXYSeries* series = nullptr;
    if (style.scatter) {
        auto* s = new QScatterSeries();
        s->setMarkerSize(7);
        s->setBorderColor(style.color);
        series = s;
    } else {
        auto* s = new QLineSeries();
        QPen pen(style.color);
        pen.setWidth(0);  // cosmetic: one pixel, the cheapest to draw
        s->setPen(pen);
        // The round trip shares the test chart with the solid success line, so it is drawn dashed
        // in its own colour.
        if (plot == Plot::RoundTrip) {
            pen.setStyle(Qt::DashLine);
            s->setPen(pen);
        }
        series = s;
    }
    series->setColor(style.color);
    series->setName(plotName(plot));
    parts.chart->addSeries(series);
    series->attachAxis(parts.time);
    // Only the round trip goes on the right axis; every other series uses its chart's value axis.
    series->attachAxis(style.rightAxis ? roundTripAxis_ : parts.value);
    if (piece > 0) {
        // Pieces after the first are the same line continued: one legend entry stands for them all.
        for (QLegendMarker* marker : parts.chart->legend()->markers(series))
            marker->setVisible(false);
    }
    // Every piece reports hovers. The captured plot tells pointHovered whose point it is, since a
    // plot can have many series.
    connect(series, &QXYSeries::hovered, this,
            [this, plot](const QPointF& point, bool over) { pointHovered(plot, point, over); });
    plots_[static_cast<std::size_t>(index(plot))].series.push_back(series);
    return series;
}

// The name shown in legends and tooltips. Each lang_.pick call gives the English text first and
// the Chinese text second.
QString TLinkMonitor::plotName(Plot plot) const
{
    switch (plot) {
    case Plot::Rx: return lang_.pick(QStringLiteral("Received"), QStringLiteral("接收"));
    case Plot::Tx: return lang_.pick(QStringLiteral("Sent"), QStringLiteral("发送"));
    case Plot::Parity: return lang_.pick(QStringLiteral("Parity"), QStringLiteral("校验错"));
    case Plot::Framing: return lang_.pick(QStringLiteral("Framing"), QStringLiteral("帧错误"));
    case Plot::Overrun: return lang_.pick(QStringLiteral("Overrun"), QStringLiteral("溢出"));
    case Plot::Break: return lang_.pick(QStringLiteral("Break"), QStringLiteral("中断"));
    case Plot::Exchange: return lang_.pick(QStringLiteral("Exchange"), QStringLiteral("单次"));
    case Plot::Running: return lang_.pick(QStringLiteral("Running"), QStringLiteral("累计"));
    case Plot::RoundTrip: return lang_.pick(QStringLiteral("Round trip"), QStringLiteral("往返时间"));
    }
    return {};
}

// Used only in the hover text. The default case covers the four line-error plots.
QString TLinkMonitor::plotUnit(Plot plot) const
{
    switch (plot) {
    case Plot::Rx:
    case Plot::Tx: return lang_.pick(QStringLiteral("bytes/s"), QStringLiteral("字节/秒"));
    case Plot::Exchange:
    case Plot::Running: return QStringLiteral("%");
    case Plot::RoundTrip: return QStringLiteral("ms");
    default: return lang_.pick(QStringLiteral("errors/s"), QStringLiteral("错误/秒"));
    }
}

// Renames every series made, spares and hidden pieces included, so a reused piece already carries
// the current name.
void TLinkMonitor::useLanguage()
{
    const QString time = lang_.pick(QStringLiteral("Time"), QStringLiteral("时间"));
    charts_[0].chart->setTitle(lang_.pick(QStringLiteral("Bytes per second"), QStringLiteral("每秒字节数")));
    charts_[0].value->setTitleText(lang_.pick(QStringLiteral("bytes/s"), QStringLiteral("字节/秒")));
    charts_[1].chart->setTitle(
        lang_.pick(QStringLiteral("Line errors per second"), QStringLiteral("每秒线路错误")));
    charts_[1].value->setTitleText(lang_.pick(QStringLiteral("errors/s"), QStringLiteral("次/秒")));
    charts_[2].chart->setTitle(lang_.pick(QStringLiteral("Error-rate test: success and round trip"),
                                          QStringLiteral("误码测试:成功率与往返时间")));
    charts_[2].value->setTitleText(lang_.pick(QStringLiteral("success (%)"), QStringLiteral("成功率 (%)")));
    roundTripAxis_->setTitleText(lang_.pick(QStringLiteral("round trip (ms)"), QStringLiteral("往返 (ms)")));
    for (ChartParts& c : charts_)
        c.time->setTitleText(time);
    for (std::size_t i = 0; i < plots_.size(); ++i)
        for (QXYSeries* s : plots_[i].series)
            s->setName(plotName(static_cast<Plot>(i)));
    // The ~0 mark makes redraw rebuild everything, including the port-marker texts, in the new
    // language.
    drawn_ = ~std::uint64_t{0};
    redraw();
}

void TLinkMonitor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The monitor may already be running; it is started only if it is not.
    if (!monitor_.started())
        monitor_.start();
    // Draws whatever was taken while hidden before the first tick comes.
    redraw();
    armTimer();
}

void TLinkMonitor::hideEvent(QHideEvent* event)
{
    // Stops the timer and the monitor together, so nothing is sampled while the window is closed;
    // showEvent starts both again.
    QWidget::hideEvent(event);
    timer_->stop();
    monitor_.stop();
}

void TLinkMonitor::armTimer()
{
    // Just past the next whole second of the clock, so each sample falls in a second of its own.
    const int msec = clock_.now().time().msec();
    // At ss.340 this waits 1000 - 340 + 20 = 680 ms, so the timer fires at .020 of the next
    // second.
    timer_->start(1000 - msec + 20);
}

void TLinkMonitor::Timer_MonitorTimer()
{
    // Sample first, then draw. The timer is re-armed only while visible, because hideEvent has
    // already stopped it.
    monitor_.sample();
    redraw();
    if (isVisible())
        armTimer();
}

// One list per live piece, oldest first. Spare series are not included.
QList<QList<QPointF>> TLinkMonitor::segments(Plot plot) const
{
    QList<QList<QPointF>> out;
    for (QXYSeries* s : plots_[static_cast<std::size_t>(index(plot))].live)
        out.append(s->points());
    return out;
}

QStringList TLinkMonitor::markerTexts() const { return markerTexts_; }

// The texts come in this order: per chart, its title, value-axis title and time-axis title; then
// the round-trip axis title; then one name per plot, taken from its first series.
QStringList TLinkMonitor::chartTexts() const
{
    QStringList texts;
    for (const ChartParts& c : charts_) {
        texts << c.chart->title() << c.value->titleText() << c.time->titleText();
    }
    texts << roundTripAxis_->titleText();
    for (const Drawn& d : plots_)
        texts << d.series.front()->name();
    return texts;
}

// A spare is taken from the back. A new series gets piece number series.size(), which is at least
// 1, so its legend marker is hidden.
QXYSeries* TLinkMonitor::newPiece(Plot plot)
{
    Drawn& d = plots_[static_cast<std::size_t>(index(plot))];
    if (d.spare.empty())
        return addSeries(plot, d.series.size());
    QXYSeries* s = d.spare.back();
    d.spare.pop_back();
    return s;
}

// Each second only the new sample is added and what left the ten minutes is taken off: series are
// reused, never made again, and each one's points are handed over once per tick, because every change
// of a series makes the chart lay out all of its points again.
void TLinkMonitor::redraw()
{
    // taken() is the monitor's running count of samples; when it has not moved, nothing has
    // changed and nothing is laid out again.
    const std::uint64_t taken = monitor_.taken();
    if (drawn_ == taken)
        return;
    const auto& samples = monitor_.samples();
    // A full rebuild happens after the ~0 mark, or when more samples came than the monitor still
    // holds. For example, with 600 held, taken 1205 and drawn_ 1203, first is 598 and only two
    // samples are new.
    const bool all = drawn_ == ~std::uint64_t{0} || taken - drawn_ > samples.size();
    const std::size_t first = all ? 0 : samples.size() - static_cast<std::size_t>(taken - drawn_);
    drawn_ = taken;

    // Local time to milliseconds asks the C library for the time zone each time: once per sample only.
    std::vector<double> xs;
    // Times are worked out once here and shared by all nine plots.
    xs.reserve(samples.size() - first);
    for (std::size_t k = first; k < samples.size(); ++k)
        xs.push_back(static_cast<double>(samples[k].at.toMSecsSinceEpoch()));
    const QDateTime end = samples.empty() ? clock_.now() : samples.back().at;
    // The right end is the newest new sample; with none new it is lastX_; with no history at all
    // it is the clock's time now.
    const double endX = xs.empty() ? (samples.empty() ? static_cast<double>(end.toMSecsSinceEpoch()) : lastX_)
                                   : xs.back();
    // Points at or before this x are outside the window, e.g. 600000 ms before endX for 600
    // seconds of history.
    const double cutoff = endX - LinkMonitor::HistorySeconds * 1000.0;

    for (const PlotStyle& style : Styles) {
        Drawn& d = plots_[static_cast<std::size_t>(index(style.plot))];
        // On a full rebuild every shown piece is emptied back to the spares, and the next point
        // starts a new piece.
        if (all) {
            for (QXYSeries* s : d.live) {
                s->clear();
                d.spare.push_back(s);
            }
            d.live.clear();
            d.joined = false;
        }
        // What scrolled out of the ten minutes: the oldest second goes as the monitor drops its sample.
        while (!d.live.empty()) {
            QXYSeries* s = d.live.front();
            const int count = s->count();
            int old = 0;
            while (old < count && s->at(old).x() <= cutoff)
                ++old;
            if (old < count) {
                if (old > 0)
                    s->removePoints(0, old);
                break;
            }
            s->clear();
            d.spare.push_back(s);
            d.live.pop_front();
        }
        // With no piece left, the next point cannot continue one.
        if (d.live.empty())
            d.joined = false;

        // New points are grouped per piece, so each series is changed once in this call.
        std::vector<std::pair<QXYSeries*, QList<QPointF>>> added;
        // lastX_ carries across calls, so a gap before the first new sample is still seen; after a
        // full rebuild, 0 turns that check off for the first sample.
        double previous = all ? 0 : lastX_;
        for (std::size_t k = first; k < samples.size(); ++k) {
            const MonitorSample& s = samples[k];
            const double x = xs[k - first];
            // Samples more than two seconds apart break a line. From 10:00:01.020 to 10:00:04.020
            // is 3000 ms, so the missed seconds are not bridged.
            const bool late = previous > 0 && x - previous > 2000;
            previous = x;
            // Scatter plots never reset joined here, so their points keep going into one piece.
            if (!style.scatter) {
                if (late || breaksAt(s, style.plot))
                    d.joined = false;
                if (breaksAt(s, style.plot))
                    continue;
            }
            const auto v = valueOf(s, style.plot);
            // Skipping does not reset joined, so the round trip's line carries on past seconds
            // without a value.
            if (!v || x <= cutoff)
                continue;
            if (!d.joined) {
                d.live.push_back(newPiece(style.plot));
                d.joined = true;
            }
            // The last group is reused while points keep going into the same piece.
            if (added.empty() || added.back().first != d.live.back())
                added.emplace_back(d.live.back(), QList<QPointF>());
            added.back().second.append(QPointF(x, *v));
        }
        // An empty series is filled with replace; a filled one gets a single append, one point or
        // a whole list.
        for (auto& [series, points] : added) {
            if (series->count() == 0)
                series->replace(points);
            else if (points.size() == 1)
                series->append(points.front());
            else
                series->append(points);
        }
    }
    lastX_ = endX;

    // Only line plots count toward an axis top; the exchange scatter is left out. The round trip's
    // largest value goes to longestTrip for the right axis.
    std::array<double, 3> highest{0, 0, 0};
    double longestTrip = 0;
    for (const PlotStyle& style : Styles) {
        if (style.scatter)
            continue;
        double& top = style.rightAxis ? longestTrip : highest[static_cast<std::size_t>(style.chart)];
        for (const QXYSeries* s : plots_[static_cast<std::size_t>(index(style.plot))].live)
            for (int i = 0, n = s->count(); i < n; ++i)
                top = std::max(top, s->at(i).y());
    }
    // All three time axes get the same range, so the charts line up one above the other.
    const QDateTime begin = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(cutoff));
    for (ChartParts& c : charts_)
        c.time->setRange(begin, end);
    // The range is set only when it differs, because each change lays the chart out again.
    const auto setTop = [](QValueAxis* axis, double top) {
        if (axis->min() != 0 || axis->max() != top)
            axis->setRange(0, top);
    };
    // The floors give empty charts fixed tops: niceTop(0, 10) is 20, niceTop(0, 2) is 4, and
    // niceTop(0, 100) is 200.
    setTop(charts_[0].value, niceTop(highest[0], 10));
    setTop(charts_[1].value, niceTop(highest[1], 2));
    setTop(roundTripAxis_, niceTop(longestTrip, 100));

    markerTexts_.clear();
    for (const MonitorMarker& m : monitor_.markers()) {
        // The port's name is the marker text up to its first space.
        const QString name = m.text.section(QLatin1Char(' '), 0, 0);
        // Closed and lost markers are worded again in the current language; any other event shows
        // the monitor's own text as it is.
        switch (m.event) {
        case PortEvent::Closed:
            markerTexts_ << lang_.pick(QStringLiteral("%1 closed"), QStringLiteral("%1 已关闭")).arg(name);
            break;
        case PortEvent::Lost:
            markerTexts_ << lang_.pick(QStringLiteral("%1 lost"), QStringLiteral("%1 设备丢失")).arg(name);
            break;
        default:
            markerTexts_ << m.text;
            break;
        }
    }
    // The axis max was just set, so each marker line spans the chart's full height. Only the top
    // chart carries labels.
    drawMarkers(charts_[0], true, charts_[0].value->max());
    drawMarkers(charts_[1], false, charts_[1].value->max());
    drawMarkers(charts_[2], false, charts_[2].value->max());
}

// A vertical line at each port event; the top chart also says what it was.
void TLinkMonitor::drawMarkers(ChartParts& parts, bool labelled, double top)
{
    // Line and label series grow to the number of markers and never shrink. Surplus series are
    // emptied below and kept for reuse.
    const auto& markers = monitor_.markers();
    while (parts.markerLines.size() < markers.size()) {
        auto* line = new QLineSeries();
        QPen pen(QColor(0x55, 0x55, 0x55));
        pen.setStyle(Qt::DotLine);
        line->setPen(pen);
        parts.chart->addSeries(line);
        line->attachAxis(parts.time);
        line->attachAxis(parts.value);
        // Marker series stay out of the legend.
        for (QLegendMarker* m : parts.chart->legend()->markers(line))
            m->setVisible(false);
        parts.markerLines.push_back(line);
        if (labelled) {
            auto* label = new QScatterSeries();
            label->setMarkerSize(6);
            label->setColor(QColor(0x55, 0x55, 0x55));
            label->setPointLabelsVisible(true);
            // Labels are not clipped, so text running past the plot area stays readable.
            label->setPointLabelsClipping(false);
            parts.chart->addSeries(label);
            label->attachAxis(parts.time);
            label->attachAxis(parts.value);
            for (QLegendMarker* m : parts.chart->legend()->markers(label))
                m->setVisible(false);
            parts.markerLabels.push_back(label);
        }
    }
    for (std::size_t i = 0; i < parts.markerLines.size(); ++i) {
        // A series beyond the current markers is emptied only if it still holds points, to avoid a
        // needless layout.
        if (i >= markers.size()) {
            if (parts.markerLines[i]->count() > 0)
                parts.markerLines[i]->clear();
            if (labelled && parts.markerLabels[i]->count() > 0)
                parts.markerLabels[i]->clear();
            continue;
        }
        // Only what moved is handed over: each change lays the chart out again.
        const double x = static_cast<double>(markers[i].at.toMSecsSinceEpoch());
        const QList<QPointF> line{QPointF(x, 0), QPointF(x, top)};
        if (parts.markerLines[i]->points() != line)
            parts.markerLines[i]->replace(line);
        if (labelled) {
            // '@' starts a placeholder in a point label's format.
            QString text = markerTexts_.value(static_cast<qsizetype>(i));
            text.replace(QLatin1Char('@'), QStringLiteral(" "));
            QScatterSeries* label = parts.markerLabels[i];
            if (label->pointLabelsFormat() != text)
                label->setPointLabelsFormat(text);
            // The label point sits at 92% of the axis top, near the upper end of its line.
            const QList<QPointF> at{QPointF(x, top * 0.92)};
            if (label->points() != at)
                label->replace(at);
        }
    }
}

// Leaving a point hides only the tooltip; the label below the charts keeps the last text.
void TLinkMonitor::pointHovered(Plot plot, const QPointF& point, bool over)
{
    if (!over) {
        QToolTip::hideText();
        return;
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(point.x()));
    // Success rates get one decimal place; everything else is shown as a whole number, e.g.
    // "10:00:05  Received: 120 bytes/s".
    const QString value = plot == Plot::Exchange || plot == Plot::Running ? QString::number(point.y(), 'f', 1)
                                                                           : QString::number(point.y(), 'f', 0);
    const QString text = QStringLiteral("%1  %2: %3 %4")
                             .arg(at.toString(QStringLiteral("HH:mm:ss")), plotName(plot), value, plotUnit(plot));
    ui_->Label_PointValue->setText(text);
    QToolTip::showText(QCursor::pos(), text, this);
}

// Returns an empty path when no FileDialogs has been set or the dialog is cancelled, and callers
// then do nothing. The proposed name sits in the remembered folder, and the folder is updated only
// when a path was chosen.
QString TLinkMonitor::askFile(const QString& caption, const QString& baseName, const QString& filter)
{
    if (!files_)
        return {};
    const QString folder = settings_.text(FolderKey, QDir::homePath());
    const QString path = files_->saveFileName(this, caption, QDir(folder).filePath(baseName), filter);
    if (!path.isEmpty())
        settings_.setText(FolderKey, QFileInfo(path).absolutePath());
    return path;
}

// en and zh each hold %1, which is filled with the path in the platform's separators; reason goes
// to showPair with both texts.
void TLinkMonitor::tellNotSaved(const QString& en, const QString& zh, const QString& path, const QString& reason)
{
    const QString name = QDir::toNativeSeparators(path);
    showPair(dialogs_, lang_, MessageForm::plain(en.arg(name)), MessageForm::plain(zh.arg(name)), reason);
}

void TLinkMonitor::Button_SaveDataClick()
{
    // Taken now: the samples that come while the dialog is up belong to the next save.
    const QByteArray text = monitor_.csv().toUtf8();
    const QString stamp = clock_.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString path = askFile(lang_.pick(QStringLiteral("Save monitor data"), QStringLiteral("保存监视数据")),
                                 QStringLiteral("link-monitor-%1.csv").arg(stamp),
                                 lang_.pick(QStringLiteral("CSV files (*.csv);;All files (*)"),
                                            QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)")));
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file as it was. A short write also counts as a failure.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return;
    tellNotSaved(QStringLiteral("The monitor data could not be saved to %1. The data stays here: choose "
                                "another file."),
                 QStringLiteral("无法把监视数据保存到 %1。数据仍保留在此,请另选文件保存。"), path, file.errorString());
}

void TLinkMonitor::Button_SavePictureClick()
{
    // Grabbed before the dialog opens, so the picture shows the charts as they were at the click.
    const QImage picture = ui_->Box_Charts->grab().toImage();
    const QString stamp = clock_.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString path = askFile(lang_.pick(QStringLiteral("Save picture"), QStringLiteral("保存图片")),
                                 QStringLiteral("link-monitor-%1.png").arg(stamp),
                                 lang_.pick(QStringLiteral("PNG images (*.png)"), QStringLiteral("PNG 图片 (*.png)")));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // The image is written as PNG into the save file, and it is kept only if the commit succeeds.
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit())
        return;
    tellNotSaved(QStringLiteral("The picture could not be saved to %1."), QStringLiteral("无法把图片保存到 %1。"), path,
                 file.errorString());
}

} // namespace rt
