#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

// The studio's top layer while the studio page loads: black, the animated wordmark (letters rise in
// one after another, the dot drops and bounces, then pulses, everything fades out, every 2.8 s) and
// a status line. It takes every click so nothing reaches the page beneath.
class SplashView : public QWidget {
  Q_OBJECT
 public:
  explicit SplashView(QWidget *parent = nullptr);

  void setStatus(const std::optional<QString> &status);
  std::optional<QString> status() const { return _status; }

  // Seconds since the view was created (T).
  double elapsedSeconds() const;
  // Freezes the clock at `seconds` (renders at chosen times); none lets it run again.
  void setClockForTesting(std::optional<double> seconds);
  // The part of the view that changes from frame to frame.
  QRect animatedRect() const;
  // Frames painted since creation.
  qint64 framesPainted() const { return _frames; }

  static constexpr double loopSeconds = 2.8;

  // The animation's pure parts, for the painter and its tests.
  static double letterProgress(double t, int i);
  static double easeOutCubic(double p);
  static double fadeVisibility(double t);
  static double dotProgress(double t);
  static double bounce(double d);
  static double pulse(double t);
  static int loadingDots(double T);

 signals:
  // The view's first picture is painted.
  void firstFramePainted();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  void paintStatus(QPainter &painter, double T, double top);

  std::optional<QString> _status;
  QElapsedTimer _clock;
  std::optional<double> _frozen;
  QTimer _ticker;
  qint64 _frames = 0;
};
