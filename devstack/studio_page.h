#pragma once

#include "devstack_options.h"
#include "google_sign_in.h"
#include "http_request.h"
#include "http_response.h"

// The demo AI image studio page (gemini.localhost): signed out it offers a "Sign in" link to the
// sign-in stand-in; signed in it draws catalogue-like pictures from prompts on a canvas, lists
// them with download buttons and opens the kinds of windows the studio routes.
class StudioPage {
 public:
  StudioPage(GoogleSignIn &google, const DevstackOptions &options);
  HttpResponse handle(const HttpRequest &request);

 private:
  GoogleSignIn &_google;
  const DevstackOptions &_options;
};
