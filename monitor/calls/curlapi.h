#pragma once

#include <QString>
#include <curl/curl.h>

// The part of libcurl the call e-mail uses, loaded the first time a mail is sent: most runs
// never send one, and libcurl with its TLS libraries would otherwise cost every run about
// 4 MiB of resident memory (a headless RingWatch needs about 14 in all).
struct CurlApi {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* curl);
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// libcurl, loaded and initialised once; nothing (and why) when it cannot be had.
const CurlApi* LoadCurl(QString* error);
