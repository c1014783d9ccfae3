#include "records/postgres_connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "records/postgres_record_store.h"

namespace trimwell {
namespace {

struct OptionsDeleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

Options parsed(const std::string& url) { return Options(PQconninfoParse(url.c_str(), nullptr)); }

std::string option(const Options& options, const std::string& keyword) {
  for (const PQconninfoOption* o = options.get(); o != nullptr && o->keyword != nullptr; ++o) {
    if (keyword == o->keyword && o->val != nullptr) return o->val;
  }
  return {};
}

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

bool isUrlForm(const std::string& text) { return startsWith(text, "postgresql://") || startsWith(text, "postgres://"); }

// The values after each "password=", as written: to '&' in a URL's query, to a
// space (or the closing quote) in a keyword string.
void writtenPasswords(const std::string& url, std::vector<std::string>& out) {
  // Any scheme: a mistyped one (POSTGRESQL://) holds the password just the same.
  const bool urlForm = url.find("://") != std::string::npos;
  for (std::size_t at = 0; (at = url.find("password=", at)) != std::string::npos;) {
    std::size_t value = at + 9, end = 0;
    if (!urlForm && value < url.size() && url[value] == '\'') {
      end = url.find('\'', ++value);
    } else {
      end = url.find_first_of(urlForm ? "&" : " \t\n", value);
    }
    if (end == std::string::npos) end = url.size();
    if (end > value) out.push_back(url.substr(value, end - value));
    at = end;
  }
  if (!urlForm) return;
  // postgresql://user:secret@host/...
  const std::size_t authority = url.find("://") + 3;
  const std::size_t end = url.find_first_of("/?", authority);
  const std::size_t atSign = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (atSign == std::string::npos || atSign < authority) return;
  const std::size_t colon = url.find(':', authority);
  if (colon != std::string::npos && colon < atSign && atSign > colon + 1) {
    out.push_back(url.substr(colon + 1, atSign - colon - 1));
  }
}

// A host list reached over Unix sockets only: no host, or each a folder.
bool overSockets(const std::string& hosts) {
  if (hosts.empty()) return true;
  std::size_t from = 0;
  while (from <= hosts.size()) {
    const std::size_t end = std::min(hosts.find(',', from), hosts.size());
    const std::string host = hosts.substr(from, end - from);
    if (host.empty() || (host[0] != '/' && host[0] != '@')) return false;
    from = end + 1;
  }
  return true;
}

}  // namespace

std::vector<std::string> passwordsIn(const std::string& url) {
  std::vector<std::string> out;
  writtenPasswords(url, out);
  if (const Options options = parsed(url)) {
    if (std::string decoded = option(options, "password"); !decoded.empty()) out.push_back(std::move(decoded));
  }
  // The longest first, so that none is masked only in part.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TlsSettings tlsSettings(const std::string& url, const std::string& caFile) {
  TlsSettings tls;
  const Options options = parsed(url);
  std::string hosts = option(options, "hostaddr");
  if (hosts.empty()) hosts = option(options, "host");
  for (const char* variable : {"PGHOSTADDR", "PGHOST"}) {
    const char* value = std::getenv(variable);
    if (hosts.empty() && value != nullptr) hosts = value;
  }
  tls.urlSslmode = option(options, "sslmode");
  if (overSockets(hosts)) return tls;
  tls.sslmode = "verify-full";
  // Given with a lower mode of the URL's, a CA file would make libpq check the
  // server's chain all the same: the lab said not to.
  const bool urlLowers = !tls.urlSslmode.empty() && tls.urlSslmode.rfind("verify-", 0) != 0;
  if (!urlLowers) tls.rootCertificate = caFile.empty() ? kSystemCaFile : caFile;
  return tls;
}

bool PostgresRecordStore::isUrl(const std::string& text) {
  if (isUrlForm(text) || startsWith(text, "postgresql:") || startsWith(text, "postgres:")) return true;
  // A keyword string, as libpq reads one: a file's name is not.
  return text.find('=') != std::string::npos && parsed(text) != nullptr;
}

std::string PostgresRecordStore::shownUrl(const std::string& url) {
  std::string shown = url;
  for (const std::string& password : passwordsIn(url)) {
    for (std::size_t at = 0; (at = shown.find(password, at)) != std::string::npos; at += 3) {
      shown.replace(at, password.size(), "***");
    }
  }
  return shown;
}

bool PostgresRecordStore::holdsPassword(const std::string& url) { return !passwordsIn(url).empty(); }

std::string PostgresRecordStore::givenLocationProblem(const std::string& where) {
  if (isUrl(where)) return holdsPassword(where) ? kNoPasswordHere : std::string();
  // Not a file's name either: it would become a file named with its password.
  if (where.find("://") != std::string::npos) {
    return shownUrl(where) + " is no PostgreSQL URL: the lab's store is named postgresql://USER@HOST/DATABASE";
  }
  return {};
}

std::string PostgresRecordStore::tlsNotice() const {
  const TlsSettings tls = tlsSettings(url_, caFile_);
  if (tls.sslmode.empty() || tls.urlSslmode.empty() || tls.urlSslmode == "verify-full") return {};
  return "the lab's store at " + shownUrl(url_) + " is reached with sslmode=" + tls.urlSslmode +
         ", as its URL says: the server is not proven to be the lab's, and what is sent may be read on the way";
}

}  // namespace trimwell
