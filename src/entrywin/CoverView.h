#pragma once
// The entry window's cover thumbnail: the picture scaled into 110 x 210
// keeping its proportions, its caption below, files dropped on it, a double
// click and the pop-up menu "ﾛｰｶﾙﾃﾞｨｽｸに画像を保存" / "画像更新".
#include <QFrame>
#include <QImage>
#include <functional>
#include <memory>

class QLabel;

namespace korvel {

class ThumbnailStore;

class CoverView : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 110, kHeight = 210;
    explicit CoverView(QWidget *parent = nullptr);
    ~CoverView() override;
    // The scratch file the thumbnail is kept in (temp/E.dat), emptied now
    // and when the view goes.
    void setStorePath(const QString &path);
    const ThumbnailStore *store() const { return m_store.get(); }

    void clearImage();
    // Reads the picture scaled to fit the box; false when it cannot be read.
    bool showImage(const QString &file, const QString &caption);
    bool hasImage() const { return !m_image.isNull(); }
    const QImage &image() const { return m_image; }
    QString caption() const;
    // Whether the two menu entries are enabled, asked when the menu opens.
    void setMenuEnabled(std::function<bool()> f) { m_menuEnabled = std::move(f); }

    // The picture scaled to fit the box with its proportions (sizes rounded).
    static QSize fittedSize(const QSize &image);

signals:
    void filesDropped(const QStringList &files);
    void doubleClicked();
    void saveRequested();
    void reloadRequested();

protected:
    void paintEvent(QPaintEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    QImage m_image;
    std::unique_ptr<ThumbnailStore> m_store;
    QLabel *m_caption = nullptr;
    std::function<bool()> m_menuEnabled;
};

} // namespace korvel
