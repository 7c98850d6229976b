#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

namespace web {

class BrowserPage;

// Pages that adopted a new-window request, by window id, until a view attaches to them. A page
// nobody claims is closed after a while so an invisible window cannot run on for ever.
class WindowRegistry : public QObject {
  Q_OBJECT
 public:
  static WindowRegistry &instance();

  int adopt(BrowserPage *page);
  // Hands the page over to a view (the caller becomes its owner); none when the id is unknown.
  BrowserPage *take(int windowId);
  // Closes the page of an id nobody will attach to.
  void release(int windowId);
  bool contains(int windowId) const { return _pages.contains(windowId); }

  static void setOrphanTimeoutMs(int ms);

 private:
  WindowRegistry();
  QHash<int, QPointer<BrowserPage>> _pages;
  int _nextId = 1;
};

}  // namespace web
