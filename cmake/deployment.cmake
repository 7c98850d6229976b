# Deployment constants. The defaults point at vexal_devstack on loopback so that a fresh build
# runs end to end on one machine; the release preset sets the public values.
#
# Hosts that the product addresses with a scheme are kept as origins (scheme://host[:port]) so the
# local stand-in can serve them over plain http.

set(VEXAL_DEVSTACK_PORT "47821" CACHE STRING "Port of vexal_devstack on 127.0.0.1")
set(_local "127.0.0.1:${VEXAL_DEVSTACK_PORT}")

set(VEXAL_API_BASE_URL "http://${_local}/api" CACHE STRING "Service REST API base (path ends in /api)")
set(VEXAL_SERVICE_WEB_URL "http://vexal.localhost:${VEXAL_DEVSTACK_PORT}" CACHE STRING "Service web site holding /terms and /privacy")
set(VEXAL_RELAY_BASE_URL "http://${_local}" CACHE STRING "Phone-link relay base URL")
set(VEXAL_GEMINI_ORIGIN "http://gemini.localhost:${VEXAL_DEVSTACK_PORT}" CACHE STRING "Origin of the Gemini web app")
set(VEXAL_DEFAULT_STUDIO_URL "http://gemini.localhost:${VEXAL_DEVSTACK_PORT}/share/vexal-demo?skid=demo" CACHE STRING "Default studio page")
set(VEXAL_GOOGLE_ACCOUNTS_ORIGIN "http://accounts.localhost:${VEXAL_DEVSTACK_PORT}" CACHE STRING "Origin of Google's account sign-in service")
set(VEXAL_GOOGLE_MYACCOUNT_ORIGIN "http://myaccount.localhost:${VEXAL_DEVSTACK_PORT}" CACHE STRING "Origin of Google's account-management pages")
set(VEXAL_YOUTUBE_ACCOUNTS_ORIGIN "http://accounts.youtube.localhost:${VEXAL_DEVSTACK_PORT}" CACHE STRING "Origin of YouTube's account service")
set(VEXAL_GOOGLE_TOP_DOMAIN "localhost" CACHE STRING "Google's top-level domain used by the problem-host test")
set(VEXAL_GOOGLE_APIS_DOMAIN "googleapis.localhost" CACHE STRING "Google's APIs domain")
set(VEXAL_CONSUMER_MAIL_DOMAIN "gmail.com" CACHE STRING "Google's consumer mail domain")
set(VEXAL_TRUSTED_DOWNLOAD_DOMAINS "localhost;googleapis.localhost;gstatic.localhost;googleusercontent.localhost;ggpht.localhost;youtube.localhost;vexal.localhost"
  CACHE STRING "Trusted domains of the web app screen's navigation rule (main, APIs, static, two user-content, YouTube, service)")
set(VEXAL_DOH_PRIMARY_URL "http://${_local}/resolve" CACHE STRING "First DNS-over-HTTPS JSON endpoint")
set(VEXAL_DOH_SECONDARY_URL "http://${_local}/dns-query" CACHE STRING "Second DNS-over-HTTPS JSON endpoint")
# A developer build's services are the stand-in on this machine, so what the host fetches for a page
# may reach loopback; a real deployment keeps loopback closed to pages like every other private
# address.
option(VEXAL_STAND_IN_ON_LOOPBACK "Pages may have the host fetch from loopback (the local stand-in)" ON)
if(VEXAL_STAND_IN_ON_LOOPBACK)
  set(_stand_in_on_loopback true)
else()
  set(_stand_in_on_loopback false)
endif()
set(VEXAL_BROWSER_RUNTIME_DOWNLOAD_URL "https://doc.qt.io/qt-6/qtwebengine-index.html" CACHE STRING "Where a user gets the browser engine runtime")

# Build-time entries of StudioConfig's table; empty unless a build bakes a setting in.
set(VEXAL_BAKED_DATA_DIR "" CACHE STRING "Baked-in VEXAL_DATA_DIR")
set(VEXAL_BAKED_DIAG "" CACHE STRING "Baked-in VEXAL_DIAG")
set(VEXAL_BAKED_DIAG_SKIP_SIGNIN "" CACHE STRING "Baked-in VEXAL_DIAG_SKIP_SIGNIN")
set(VEXAL_BAKED_DIAG_PINTEREST "" CACHE STRING "Baked-in VEXAL_DIAG_PINTEREST")
set(VEXAL_BAKED_RELAY "" CACHE STRING "Baked-in VEXAL_RELAY")

set(VEXAL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deployment.h.in ${VEXAL_GENERATED_DIR}/deployment.h @ONLY)
