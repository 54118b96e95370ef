// ScreenServer: the till's screen, the workbook shown in a browser.
//
// Contract
//   The server listens on 127.0.0.1 only, on a port the system picks, and
//   serves the page of `webFolder` and one WebSocket ("/ws") per open
//   screen. A random token is made at each start; the first request carries
//   it in the address (address() gives "http://127.0.0.1:PORT/?token=..."),
//   which answers with a cookie holding it; every later request needs that
//   cookie. Requests without the token, with a Host other than this
//   server's, or with an Origin other than this server's are refused (403),
//   so neither another user of the machine nor a web page can drive the till.
//
//   Network work runs on the server's own thread; everything that touches
//   the workbook runs on the workbook thread (the WorkQueue), in the order
//   the browser sent it, so keys typed while a macro runs are queued, never
//   lost or reordered. afterAction() (workbook thread) sends each screen the
//   cells of its view that changed, the controls and the caption.
//
//   showMessage/askText (workbook thread) show a modal box on every open
//   screen and wait for the first answer; while waiting, screens may still
//   be drawn (their views are served), but edits wait in the queue. With no
//   screen open the box waits for one.
//
//   progress(done, total) (workbook thread, while long work runs) tells
//   every open screen how far the work has come.
//
//   Printed pages: files "print-<n>.pdf" of `printFolder` are served at
//   "/prints/print-<n>.pdf" (to the token's holder only); printed(name) (any
//   thread) offers such a file to every open screen, which shows it.
//
//   stop() (any thread) closes every screen and the listener; the
//   destructor stops.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/automation/work_queue.h"
#include "platform/spreadsheet/application.h"

namespace till::host {

class Host;

class ScreenServer {
 public:
  ScreenServer(WorkQueue& queue, Host& host, std::string webFolder, std::string printFolder);
  ~ScreenServer();
  ScreenServer(const ScreenServer&) = delete;
  ScreenServer& operator=(const ScreenServer&) = delete;

  // Starts listening; throws std::runtime_error when it cannot.
  void start();
  void stop();
  std::string address() const;

  void afterAction();
  void printed(const std::string& fileName);
  void progress(long done, long total);
  int showMessage(const std::string& text, int buttons, const std::string& title);
  std::optional<std::string> askText(const std::string& prompt, const std::string& title, bool masked);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The folder of the screen's page: TILL_WEB_DIR when set, else the one built in.
std::string screenWebFolder();

}  // namespace till::host
