#pragma once
#include <QWidget>
#include <memory>

namespace Ui {
class TForm_Progress;
}

namespace rt {

// The progress window of a radio read or write. Only the code that showed it closes it.
class TForm_Progress : public QWidget {
    Q_OBJECT
public:
    explicit TForm_Progress(QWidget* parent = nullptr);
    ~TForm_Progress() override;

    Ui::TForm_Progress* ui() const { return ui_.get(); }

    // The window is shown centred over this one (the language window, also after it is hidden).
    void setAnchor(QWidget* anchor) { anchor_ = anchor; }

    void setCaption(const QString& caption);
    void setLabel(const QString& text);   // Label1
    void setMax(int max);                 // ProgressBar1's maximum
    void setPosition(int position);       // ProgressBar1's position
    int position() const;
    int max() const;
    void showProgress();                  // modeless
    void closeProgress();                 // hides it

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TForm_Progress> ui_;
    QWidget* anchor_ = nullptr;
};

} // namespace rt
