# Advert service identifiers: text values issued by the advert service, used only on Android.
# The application identifier is "<account>~<ten digits>", the interstitial unit "<account>/<ten digits>".
set(DOLLHOUSE_AD_APP_ID "" CACHE STRING "Advert service application identifier (Android builds)")
set(DOLLHOUSE_AD_UNIT_ID "" CACHE STRING "Interstitial advert unit identifier (Android builds)")

if(ANDROID)
  if(NOT DOLLHOUSE_AD_APP_ID MATCHES "^[^~/ ]+~[0-9]{10}$")
    message(FATAL_ERROR "An Android build needs DOLLHOUSE_AD_APP_ID in the form <account>~<ten digits>")
  endif()
  if(NOT DOLLHOUSE_AD_UNIT_ID MATCHES "^[^~/ ]+/[0-9]{10}$")
    message(FATAL_ERROR "An Android build needs DOLLHOUSE_AD_UNIT_ID in the form <account>/<ten digits>")
  endif()
endif()
