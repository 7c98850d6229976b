#pragma once

#include "platform/web/new_window_request.h"

// A page's new-window request that becomes a sign-in popup: the popup's view attaches to the
// request's window id.
struct PopupRequest {
  web::NewWindowRequest request;
};
