#pragma once

#include "screens/notifications/notification_item.h"
#include "ui/screen.h"

#include <QList>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The user's inbox of service messages: one card per notification (amber border while unread),
// tap to mark one read, "Mark all read", and refresh by pulling the list down (the wheel at the
// top of the list), the refresh button or F5.
class NotificationsScreen : public Screen {
  Q_OBJECT
 public:
  explicit NotificationsScreen(QWidget *parent = nullptr);

  QList<NotificationItem> items() const { return _items; }
  bool isLoading() const { return _loading; }
  bool isMarkingAll() const { return _markingAll; }
  // Items of the last answer left out for want of a numeric id.
  int skippedItems() const { return _skipped; }

  int noticeBottomInset() const override;

  QCoro::Task<> _load();
  QCoro::Task<> _onTapItem(NotificationItem item);
  QCoro::Task<> _markAllRead();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _redraw();

  QList<NotificationItem> _items;
  bool _loading = true;
  bool _markingAll = false;
  int _skipped = 0;
  int _pull = 0;

  QStackedWidget *_body = nullptr;
  QScrollArea *_scroll = nullptr;
  QWidget *_list = nullptr;
  QVBoxLayout *_listLayout = nullptr;
  QWidget *_markAll = nullptr;
  QWidget *_markAllSpinner = nullptr;
  QWidget *_bottomNav = nullptr;
};
