// The lab-wide record store on a real PostgreSQL 15 server that the test starts:
// refusals told apart from outages, servers of older and newer schemas, and the
// station's outbox under a server that goes away, hangs, restarts, refuses one
// record, or is shared by two stations (what every store does alike is in
// store_conformance_test.cpp).
#include "records/postgres_record_store.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "documents/dcc_writer.h"
#include "records/lab_record_store.h"
#include "documents/laboratory.h"
#include "records/postgres_server.h"
#include "records/record_schema.h"
#include "records/sample_record.h"
#include "records/trail_rows.h"
#include "support/signed_record.h"
#include "support/temp_dir.h"

namespace trimwell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class LabServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new test::PostgresServer; }  // shared: initdb takes seconds
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->running()) << server->problem();
    // Each test starts from a server without the station's tables or roles.
    ASSERT_TRUE(server->sql("DROP TABLE IF EXISTS record_results, record_standards, reference_standards, record_rows, records,"
                            " schema_version, sends, signatures, audit_trail;"
                            "DROP FUNCTION IF EXISTS count_send, trimwell_refuse, trimwell_record_changed CASCADE;"
                            "DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'trimwell_owner') THEN"
                            " EXECUTE 'DROP OWNED BY trimwell_owner, trimwell_station CASCADE'; END IF; END $$;"
                            "DROP ROLE IF EXISTS reader, keeper, bench1, trimwell_station, trimwell_owner"))
        << server->problem();
  }
  void TearDown() override {
    if (!server->running()) server->start();
  }
  // The records' identities in the lab, in the order the lab numbered them.
  static std::vector<std::string> labUuids() {
    PGconn* c = PQconnectdb(server->url().c_str());
    PGresult* r = PQexec(c, "SELECT uuid FROM records ORDER BY id");
    std::vector<std::string> out;
    for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(c);
    return out;
  }
  std::unique_ptr<LabRecordStore> labStore(const std::string& outbox, const std::string& url = "") {
    return std::make_unique<LabRecordStore>(std::make_unique<PostgresRecordStore>(url.empty() ? server->url() : url),
                                            std::make_unique<SqliteRecordStore>(dir.file(outbox)));
  }
  // Sends until nothing waits; the server's own time limits bound each round.
  static bool sendAll(LabRecordStore& store) {
    for (int round = 0; round < 10; ++round) {
      if (store.sendNow(seconds(30))) return true;
    }
    return false;
  }
  static test::PostgresServer* server;
  test::TempDir dir;
};

test::PostgresServer* LabServer::server = nullptr;

// A record the server refuses leaves the connection fit for the next one.
TEST_F(LabServer, RefusedRecordIsNamedAndTheNextGoesIn) {
  PostgresRecordStore store(server->url());
  CalibrationRecord bad = test::sampleRecord(221, 1);
  bad.operatorName = "op\xff\xfe";
  EXPECT_FALSE(store.add(bad));
  EXPECT_EQ(store.fault(), StoreFault::RefusesRecord);
  EXPECT_NE(store.problem().find("the lab's record store refuses the record: "), std::string::npos)
      << store.problem();
  CalibrationRecord good = test::sampleRecord(221, 2);
  ASSERT_TRUE(store.add(good)) << store.problem();
  EXPECT_EQ(labUuids(), std::vector<std::string>{good.uuid});
}

struct Refusal {
  const char* name;
  const char* setup;  // SQL as the superuser, after the schema is made
  const char* user;
  const char* password;
  const char* database;
  const char* said;
};

class LabRefusals : public LabServer, public ::testing::WithParamInterface<Refusal> {};

// Told as what it is, not as an outage; nothing is written.
TEST_P(LabRefusals, AreNamed) {
  const Refusal& r = GetParam();
  {
    PostgresRecordStore admin(server->url());
    ASSERT_TRUE(admin.isConnected()) << admin.problem();
  }
  ASSERT_TRUE(server->sql(r.setup)) << server->problem();
  if (std::string(r.password).size() > 0) {
    ASSERT_TRUE(server->requirePassword(r.user)) << server->problem();
  }
  const std::string url = server->url(r.user, r.password, r.database);
  PostgresRecordStore store(url);
  CalibrationRecord record = test::sampleRecord(221, 1);
  EXPECT_FALSE(store.add(record));
  EXPECT_EQ(store.fault(), StoreFault::RefusesStation) << store.problem();
  EXPECT_NE(store.problem().find(r.said), std::string::npos) << store.problem();
  EXPECT_EQ(store.problem().find("secret"), std::string::npos) << store.problem();
  EXPECT_TRUE(labUuids().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Station, LabRefusals,
    ::testing::Values(
        Refusal{"NoInsertRights", "CREATE ROLE reader LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader",
                "reader", "", "postgres", "the lab's record store does not let this station keep records"},
        Refusal{"WrongPassword", "CREATE ROLE keeper LOGIN PASSWORD 'right'", "keeper", "secret", "postgres",
                "the lab's record store refuses the station's login"},
        Refusal{"MissingDatabase", "SELECT 1", "postgres", "", "nosuchdb",
                "the lab's record store has no such database"},
        Refusal{"NewerSchema", "INSERT INTO schema_version VALUES (99)", "postgres", "", "postgres",
                "the lab's record store is of a newer station (schema 99)"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The schema is checked on every connection, not only the first.
TEST_F(LabServer, NewerSchemaFoundOnReconnectingStopsTheWrites) {
  PostgresRecordStore store(server->url());
  CalibrationRecord first = test::sampleRecord(221, 1);
  ASSERT_TRUE(store.add(first)) << store.problem();
  ASSERT_TRUE(server->sql("INSERT INTO schema_version VALUES (99)"));
  ASSERT_TRUE(server->stop());
  ASSERT_TRUE(server->start());
  for (int serial : {2, 3}) {
    CalibrationRecord next = test::sampleRecord(221, serial);
    EXPECT_FALSE(store.add(next));
    EXPECT_EQ(store.problem(), "the lab's record store is of a newer station (schema 99)");
  }
  EXPECT_EQ(labUuids().size(), 1u);
}

// A server of the first schema, as stations before record identities made it.
TEST_F(LabServer, OlderServerIsBroughtUpToDateAndStaysReadable) {
  ASSERT_TRUE(server->sql(
      "CREATE TABLE records(id BIGSERIAL PRIMARY KEY, kind TEXT NOT NULL, utc_time TEXT NOT NULL, operator TEXT,"
      " host TEXT, station_version TEXT, interface_kind TEXT, interface_product INTEGER, firmware_version TEXT,"
      " sensor_id INTEGER NOT NULL, datasheet_name TEXT, datasheet_version TEXT, options TEXT,"
      " success BOOLEAN NOT NULL, result TEXT, restored_from BIGINT, as_found_image BYTEA,"
      " as_found_calibration BYTEA, as_left_image BYTEA, as_left_calibration BYTEA);"
      "CREATE INDEX records_by_sensor ON records(sensor_id, id);"
      "CREATE TABLE record_rows(record_id BIGINT NOT NULL REFERENCES records(id), position INTEGER NOT NULL,"
      " measurement_id INTEGER, name TEXT, point1_raw DOUBLE PRECISION, point1_data DOUBLE PRECISION,"
      " point2_raw DOUBLE PRECISION, point2_data DOUBLE PRECISION, c0 DOUBLE PRECISION, c1 DOUBLE PRECISION,"
      " c2 DOUBLE PRECISION, c3 DOUBLE PRECISION, left_out BOOLEAN, extra BOOLEAN,"
      " PRIMARY KEY(record_id, position));"
      "CREATE TABLE schema_version(version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);"
      "INSERT INTO records(kind, utc_time, sensor_id, success, result, restored_from)"
      " VALUES('calibration', '2024-01-02T03:04:05Z', 221, true, 'written and verified', 0),"
      " ('restore', '2024-01-02T03:05:00Z', 221, true, 'written and verified', 1);"
      "INSERT INTO record_rows(record_id, position, name, point1_raw) VALUES(1, 0, 'Row 0', 4.25)"))
      << server->problem();
  {
    // Read as it stands (the records tool): the old records, nothing brought up,
    // nothing written.
    PostgresRecordStore reader(server->url(), StoreAccess::Read);
    std::vector<RecordSummary> listed;
    ASSERT_TRUE(reader.list(0, listed)) << reader.problem();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.back().uuid, "record-1");
    CalibrationRecord old;
    ASSERT_TRUE(reader.load("record-1", old)) << reader.problem();
    EXPECT_EQ(old.rows.size(), 1u);
    CalibrationRecord refused = test::sampleRecord(221, 1);
    EXPECT_FALSE(reader.add(refused));
    PGconn* c = PQconnectdb(server->url().c_str());
    PGresult* r = PQexec(c, "SELECT max(version), (SELECT count(*) FROM records) FROM schema_version");
    EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), "1");
    EXPECT_EQ(std::string(PQgetvalue(r, 0, 1)), "2");
    PQclear(r);
    PQfinish(c);
  }
  PostgresRecordStore store(server->url());
  ASSERT_NO_FATAL_FAILURE(test::expectFirstSchemaRecordsBroughtUp(store));
  CalibrationRecord next = test::sampleRecord(221, 1);
  ASSERT_TRUE(store.add(next)) << store.problem();
  EXPECT_EQ(next.id, 3);
  PGconn* c = PQconnectdb(server->url().c_str());
  PGresult* r = PQexec(c, "SELECT max(version) FROM schema_version");
  EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), std::to_string(kRecordSchemaVersion));
  PQclear(r);
  PQfinish(c);
  // Read now that it is current: every transaction is read-only.
  PostgresRecordStore reader(server->url(), StoreAccess::Read);
  CalibrationRecord refused = test::sampleRecord(221, 2);
  EXPECT_FALSE(reader.add(refused));
  EXPECT_NE(reader.problem().find("read-only transaction"), std::string::npos) << reader.problem();
}

struct UrlCase {
  const char* name;
  const char* url;
  const char* shown;
  bool postgres;  // taken for the lab's store, not a file's name
};

class LabUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LabUrl, IsToldFromAFileAndShownWithoutItsPassword) {
  EXPECT_EQ(PostgresRecordStore::shownUrl(GetParam().url), GetParam().shown);
  EXPECT_EQ(PostgresRecordStore::isUrl(GetParam().url), GetParam().postgres);
  EXPECT_EQ(PostgresRecordStore::holdsPassword(GetParam().url),
            std::string(GetParam().shown).find("***") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LabUrl,
    ::testing::Values(
        UrlCase{"user_info", "postgresql://lab:s3cr%40t@db.example/trimwell?sslmode=require",
                "postgresql://lab:***@db.example/trimwell?sslmode=require", true},
        UrlCase{"query", "postgresql://lab@db/trimwell?password=pw&port=5433",
                "postgresql://lab@db/trimwell?password=***&port=5433", true},
        UrlCase{"keywords", "host=db password=pw dbname=x", "host=db password=*** dbname=x", true},
        UrlCase{"keywords_quoted", "host=db password='p w' dbname=x", "host=db password='***' dbname=x", true},
        // libpq cannot read it, and says so with the password in its words.
        UrlCase{"bad_escape", "postgresql://lab:s3cr%zz@db/trimwell", "postgresql://lab:***@db/trimwell", true},
        UrlCase{"socket", "postgresql:///trimwell?host=/run/pg", "postgresql:///trimwell?host=/run/pg", true},
        UrlCase{"file", "/srv/records.sqlite", "/srv/records.sqlite", false},
        UrlCase{"file_with_equals", "/srv/run=2/records.sqlite", "/srv/run=2/records.sqlite", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabUrlMessage, BadEscapeIsRefusedWithoutThePassword) {
  PostgresRecordStore store("postgresql://lab:s3cr%zz@db.invalid/trimwell");
  EXPECT_FALSE(store.isConnected());
  EXPECT_EQ(store.problem().find("s3cr"), std::string::npos) << store.problem();
  EXPECT_NE(store.problem().find("***"), std::string::npos) << store.problem();
}

// The lab's server across the network, with TLS by a certificate for "localhost"
// from a CA the test makes; and a CA the server's certificate is not from.
class LabTls : public LabServer {
 protected:
  static void SetUpTestSuite() {
    LabServer::SetUpTestSuite();
    certificates_ = std::make_unique<test::TempDir>();
    const std::string at = certificates_->path().string() + "/";
    certificates_->write("san.ext", "subjectAltName=DNS:localhost\n");
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string make =
        "cd " + at + " && openssl req -x509" + ec + "-keyout ca.key -out ca.crt -days 2 -subj /CN=LabCA" +
        " && openssl req -x509" + ec + "-keyout other.key -out other.crt -days 2 -subj /CN=OtherCA" +
        " && openssl req" + ec + "-keyout server.key -out server.csr -subj /CN=localhost" +
        " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2"
        " -extfile san.ext";
    tlsReady_ = std::system((make + " >/dev/null 2>&1").c_str()) == 0 && server->running() &&
                server->useTls(at + "server.crt", at + "server.key");
  }
  static void TearDownTestSuite() {
    certificates_.reset();
    LabServer::TearDownTestSuite();
  }
  static std::string ca(const char* name) { return certificates_->path().string() + "/" + name + ".crt"; }
  static std::string tcpUrl(const std::string& host, const std::string& extra = {}) {
    return "postgresql://postgres@" + host + ":" + std::to_string(server->port()) + "/postgres" + extra;
  }
  static std::unique_ptr<test::TempDir> certificates_;
  static bool tlsReady_;
};
std::unique_ptr<test::TempDir> LabTls::certificates_;
bool LabTls::tlsReady_ = false;

struct TlsCase {
  const char* name;
  const char* host;
  const char* caFile;  // "ca" (the lab's), "other", or "" for the system's store
  const char* extra;  // after the URL's path
  bool connects;
  const char* said;  // in the problem, or in the notice when it connects
};

class LabTlsConnection : public LabTls, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(LabTlsConnection, VerifiesTheServerFullyUnlessTheUrlLowersIt) {
  ASSERT_TRUE(tlsReady_) << server->problem();
  const TlsCase& c = GetParam();
  PostgresRecordStore store(tcpUrl(c.host, c.extra));
  if (*c.caFile != '\0') store.setCaFile(ca(c.caFile));
  EXPECT_EQ(store.isConnected(), c.connects) << store.problem();
  const std::string told = c.connects ? store.tlsNotice() : store.problem();
  EXPECT_NE(told.find(c.said), std::string::npos) << told;
  if (c.connects && *c.said == '\0') {
    EXPECT_EQ(store.tlsNotice(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, LabTlsConnection,
    ::testing::Values(TlsCase{"verified", "localhost", "ca", "", true, ""},
                      TlsCase{"another_name", "127.0.0.1", "ca", "", false, "does not match host name"},
                      TlsCase{"unknown_ca", "localhost", "other", "", false, "certificate verify failed"},
                      TlsCase{"not_in_the_systems_store", "localhost", "", "", false, "certificate verify failed"},
                      // Lowered by the lab in its URL: it connects, and the station says so.
                      TlsCase{"lowered_in_the_url", "127.0.0.1", "other", "?sslmode=require", true,
                              "is reached with sslmode=require"}),
    [](const auto& info) { return std::string(info.param.name); });

// Something at the server's address that refuses TLS and asks for the password
// in clear text: it is never sent one.
TEST(LabTlsRefused, ServerWithoutTlsIsNeverSentThePassword) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::string heard;
  std::thread impostor([&] {
    const int peer = accept(listener, nullptr, nullptr);
    const auto readSome = [&](std::string& into) {
      pollfd wait{peer, POLLIN, 0};
      char buffer[512];
      if (poll(&wait, 1, 5000) <= 0) return false;
      const ssize_t got = read(peer, buffer, sizeof buffer);
      if (got <= 0) return false;
      into.append(buffer, static_cast<std::size_t>(got));
      return true;
    };
    std::string request;
    if (readSome(request) && request.size() == 8) {
      (void)!write(peer, "N", 1);  // no TLS here
      // Whatever comes next is asked for a password in clear text.
      const char cleartext[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
      if (readSome(heard)) (void)!write(peer, cleartext, sizeof cleartext);
      while (readSome(heard)) {
      }
    }
    close(peer);
  });
  PostgresRecordStore store("postgresql://lab:Geheim-2026@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                            "/trimwell");
  EXPECT_FALSE(store.isConnected());
  impostor.join();
  close(listener);
  EXPECT_EQ(heard.find("Geheim-2026"), std::string::npos) << "the password went to a server without TLS";
  EXPECT_NE(store.problem().find("SSL"), std::string::npos) << store.problem();
}

TEST_F(LabServer, PasswordOfAServerAwayIsNotShown) {
  ASSERT_TRUE(server->stop());
  PostgresRecordStore store(server->url("postgres", "secret"));
  CalibrationRecord record = test::sampleRecord(221, 1);
  EXPECT_FALSE(store.add(record));
  EXPECT_EQ(store.fault(), StoreFault::Unreachable);
  EXPECT_EQ(store.problem().find("secret"), std::string::npos) << store.problem();
  EXPECT_NE(store.problem().find("postgres:***@"), std::string::npos) << store.problem();
}

TEST_F(LabServer, TwoStationsWriteAtOnce) {
  auto station = [](int sensorId, int count) {
    PostgresRecordStore store(server->url());
    for (int i = 0; i < count; ++i) {
      CalibrationRecord r = test::sampleRecord(sensorId, i);
      EXPECT_TRUE(store.add(r)) << store.problem();
    }
  };
  std::thread first(station, 221, 40);
  std::thread second(station, 243, 40);
  first.join();
  second.join();
  PostgresRecordStore store(server->url());
  std::vector<RecordSummary> list;
  ASSERT_TRUE(store.list(0, list));
  ASSERT_EQ(list.size(), 80u);
  std::set<long long> ids;
  for (const RecordSummary& s : list) {
    ids.insert(s.id);
    CalibrationRecord r;
    ASSERT_TRUE(store.load(s.uuid, r));
    EXPECT_EQ(r.rows.size(), 3u);
  }
  EXPECT_EQ(ids.size(), 80u);
  // One chain, in one order: each entry after the one committed before it, and
  // numbered among its station's entries without a gap.
  const signing::ChainCheck check = store.verify();
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.entries, 80u);
  EXPECT_EQ(check.records, 80u);
  PGconn* c = PQconnectdb(server->url().c_str());
  PGresult* r = PQexec(c, "SELECT count(DISTINCT station_sequence), max(station_sequence), min(arrived_time) FROM audit_trail");
  EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), "80");
  EXPECT_EQ(std::string(PQgetvalue(r, 0, 1)), "80");
  EXPECT_EQ(std::string(PQgetvalue(r, 0, 2)).back(), 'Z');
  PQclear(r);
  PQfinish(c);
}

// ---- the lab's roles: a station reads and appends, and nobody changes what is kept ----

struct KeptRefusal {
  const char* name;
  bool asStation;  // else as the server's superuser, whom only the triggers stop
  const char* sql;
  const char* said;
};

void PrintTo(const KeptRefusal& r, std::ostream* out) { *out << r.name; }

class LabRoles : public LabServer, public ::testing::WithParamInterface<KeptRefusal> {
 protected:
  // A store set up as the README shows: init-lab, then a login role per station.
  void setUpLab() {
    PostgresRecordStore admin(server->url());
    ASSERT_TRUE(admin.initLab()) << admin.problem();
    ASSERT_TRUE(server->sql("CREATE ROLE bench1 LOGIN PASSWORD 'bench-pass' IN ROLE trimwell_station"))
        << server->problem();
    PostgresRecordStore station(stationUrl());
    CalibrationRecord r = test::labRecord(221, 1);
    ASSERT_TRUE(station.add(r)) << station.problem();
    ASSERT_TRUE(station.appendResults(r.uuid, {test::sampleResult(0, true, 25.0)})) << station.problem();
    std::string number = "KLN-00001";
    ASSERT_TRUE(station.keepCertificateNumber(r.uuid, number)) << station.problem();
    CalibrationRecord kept;
    ASSERT_TRUE(station.load(r.uuid, kept));
    ASSERT_TRUE(station.addSignature(
        test::signatureBy(kept, signing::Meaning::Performed, 1001, "aroth", "Ana Roth", "trimwell-operator")))
        << station.problem();
    CalibrationRecord unnumbered = test::labRecord(221, 2);
    ASSERT_TRUE(station.add(unnumbered)) << station.problem();
    ASSERT_TRUE(station.saveStandard(test::sampleStandard("PRT 7", 0.02))) << station.problem();
    ASSERT_TRUE(station.saveStandard(test::sampleStandard("PRT 7", 0.03))) << station.problem();
  }
  static std::string stationUrl() { return server->url("bench1", "bench-pass"); }
};

TEST_P(LabRoles, RefuseChangingWhatIsKept) {
  setUpLab();
  PGconn* c = PQconnectdb((GetParam().asStation ? stationUrl() : server->url()).c_str());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  PGresult* r = PQexec(c, GetParam().sql);
  EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR);
  EXPECT_NE(std::string(PQresultErrorMessage(r)).find(GetParam().said), std::string::npos) << PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  const signing::ChainCheck check = PostgresRecordStore(server->url()).verify();
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.entries, 7u);  // made, results, numbered, signed, made, two standards saved
}

constexpr const char* kDenied = "permission denied";
INSTANTIATE_TEST_SUITE_P(
    Lab, LabRoles,
    ::testing::Values(
        KeptRefusal{"station_updates_a_record", true, "UPDATE records SET result = 'changed'", kDenied},
        KeptRefusal{"station_deletes_a_result", true, "DELETE FROM record_results", kDenied},
        KeptRefusal{"station_deletes_the_trail", true, "DELETE FROM audit_trail", kDenied},
        KeptRefusal{"station_truncates_signatures", true, "TRUNCATE signatures", kDenied},
        KeptRefusal{"station_changes_an_entry", true, "UPDATE audit_trail SET details = ''", kDenied},
        KeptRefusal{"station_sets_the_version", true, "INSERT INTO schema_version VALUES (99)", kDenied},
        KeptRefusal{"station_renumbers", true, "UPDATE records SET certificate_number = 'OTHER-1'",
                "a certificate number is given once"},
        KeptRefusal{"station_numbers_without_entry", true,
                    "UPDATE records SET certificate_number = 'X-1' WHERE coalesce(certificate_number, '') = ''",
                    "a certificate number is given with its audit entry"},
        KeptRefusal{"owner_updates_a_record", false, "UPDATE records SET result = 'changed'",
                "kept records are never changed"},
        KeptRefusal{"owner_deletes_a_record", false, "DELETE FROM records", "kept records are never deleted"},
        KeptRefusal{"owner_changes_a_row", false, "UPDATE record_rows SET position = position + 10",
                "kept records are never changed"},
        KeptRefusal{"owner_truncates_the_trail", false, "TRUNCATE audit_trail", "the audit trail is only ever appended to"},
        KeptRefusal{"owner_changes_a_signature", false, "UPDATE signatures SET meaning = 'approved'",
                "a signature is never changed nor taken back"}),
    [](const ::testing::TestParamInfo<KeptRefusal>& info) { return std::string(info.param.name); });

// An owner who turns the triggers off can change what is kept; verify finds it.
struct LabTamper {
  const char* name;
  const char* sql;
  const char* found;
};

class LabTampering : public LabRoles {};

TEST_F(LabTampering, VerifyNamesWhatTheOwnerChanged) {
  setUpLab();
  const LabTamper cases[] = {
      {"value", "UPDATE record_results SET reading = reading + 0.5", "was changed after that entry"},
      {"entry_deleted", "DELETE FROM audit_trail WHERE sequence = 2", "audit entry 2 is missing"},
      {"signature_changed", "UPDATE signatures SET printed_name = 'Someone Else'", "was changed after it was given"},
      {"arrival_changed", "UPDATE audit_trail SET arrived_time = '2020-01-01T00:00:00Z' WHERE sequence = 1",
       "audit entry 1 was changed after it was written"},
      {"standard_changed", "UPDATE reference_standards SET a = a / 10",
       "reference standard PRT 7 is not what audit entry 7 saved: it was changed behind the trail"}};
  for (const LabTamper& t : cases) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(server->sql(std::string("SET session_replication_role = replica; ") + t.sql))
        << server->problem();
    const signing::ChainCheck check = PostgresRecordStore(server->url()).verify();
    EXPECT_FALSE(check.ok);
    EXPECT_NE(check.problem.find(t.found), std::string::npos) << check.problem;
    SetUp();
    setUpLab();
  }
}

TEST_F(LabServer, RecordsWaitOnTheStationOldestFirst) {
  ASSERT_TRUE(server->stop());
  auto store = labStore("outbox.sqlite");
  std::vector<std::string> added;
  for (int serial = 1; serial <= 3; ++serial) {
    CalibrationRecord r = test::sampleRecord(221, serial);
    ASSERT_TRUE(store->add(r)) << store->problem();
    EXPECT_TRUE(store->keptLocally());
    added.push_back(r.uuid);
  }
  EXPECT_FALSE(store->sendNow(seconds(30)));
  EXPECT_EQ(store->labFault(), StoreFault::Unreachable);
  CalibrationRecord more = test::sampleRecord(221, 4);
  ASSERT_TRUE(store->add(more));
  added.push_back(more.uuid);
  EXPECT_EQ(store->describe(more).rfind("kept on this station as waiting record 4 until the lab's record store can "
                                        "be reached again: cannot reach ",
                                        0),
            0u)
      << store->describe(more);
  EXPECT_EQ(store->waiting(), 4u);
  CalibrationRecord waiting;
  ASSERT_TRUE(store->load(added[1], waiting));  // from the outbox
  EXPECT_EQ(waiting.uuid, added[1]);

  ASSERT_TRUE(server->start()) << server->problem();
  ASSERT_TRUE(sendAll(*store));
  EXPECT_EQ(store->waiting(), 0u);
  EXPECT_EQ(labUuids(), added);
  CalibrationRecord sent;
  ASSERT_TRUE(store->load(added[3], sent)) << store->problem();
  test::expectSameRecord(more, sent);
  std::vector<RecordSummary> list;
  ASSERT_TRUE(store->list(0, list));
  EXPECT_EQ(list.size(), 4u);
}

// Station X's record reaches the lab and becomes its record 1; station Y's waits
// while the server is away, and its certificate is refused until the lab numbers
// it (2). Each number, once given, is printed again as it was, by any station.
TEST_F(LabServer, WaitingRecordHasNoCertificateUntilTheLabNumbersIt) {
  Laboratory lab;
  lab.name = "Kalibrierlabor Nord";
  lab.numberPattern = "{lab}-{seq:05}";
  lab.requireApproval = "no";
  lab.email = "dcc@nord.example";
  lab.country = "DE";
  auto x = labStore("x.sqlite");
  auto y = labStore("y.sqlite");
  CalibrationRecord first = test::labRecord(221, 2);  // a successful calibration, each row checked after it
  first.results.push_back(test::sampleResult(1, true, 8.7));
  ASSERT_TRUE(x->add(first)) << x->problem();
  ASSERT_TRUE(sendAll(*x));
  const std::string firstUuid = first.uuid;
  ASSERT_TRUE(x->load(firstUuid, first)) << x->problem();
  std::string problem;
  ASSERT_TRUE(issueCertificateNumber(*x, lab, first, problem)) << problem;
  EXPECT_EQ(first.certificateNumber, "LAB-00001");

  ASSERT_TRUE(server->stop());
  CalibrationRecord second = test::labRecord(221, 4);
  ASSERT_TRUE(y->add(second)) << y->problem();
  ASSERT_TRUE(y->keptLocally());
  CalibrationRecord waiting;
  ASSERT_TRUE(y->load(second.uuid, waiting));
  EXPECT_EQ(waiting.id, 1);  // the outbox's own number, which is no certificate's
  EXPECT_FALSE(issueCertificateNumber(*y, lab, waiting, problem));
  EXPECT_EQ(problem, kNotYetNumbered);
  std::string xml;
  EXPECT_FALSE(writeDcc(waiting, lab, {}, xml, problem));
  EXPECT_EQ(problem, kNotYetNumbered);
  std::string number = "LAB-00001";
  EXPECT_FALSE(y->keepCertificateNumber(second.uuid, number));

  ASSERT_TRUE(server->start()) << server->problem();
  ASSERT_TRUE(sendAll(*y));
  CalibrationRecord sent;
  ASSERT_TRUE(y->load(second.uuid, sent)) << y->problem();
  EXPECT_FALSE(sent.waiting);
  ASSERT_TRUE(issueCertificateNumber(*y, lab, sent, problem)) << problem;
  // The lab's number (a server stopped hard may skip some of its sequence).
  EXPECT_GT(sent.id, 1);
  EXPECT_EQ(sent.certificateNumber, certificateNumber(lab, sent));
  // Printed again from the other station after the lab changed its pattern.
  lab.numberPattern = "KN-{seq}";
  CalibrationRecord again;
  ASSERT_TRUE(y->load(firstUuid, again)) << y->problem();
  ASSERT_TRUE(issueCertificateNumber(*y, lab, again, problem)) << problem;
  EXPECT_EQ(again.certificateNumber, "LAB-00001");
  ASSERT_TRUE(writeDcc(again, lab, {}, xml, problem)) << problem;
  EXPECT_NE(xml.find("<dcc:uniqueIdentifier>LAB-00001</dcc:uniqueIdentifier>"), std::string::npos);
}

// Results appended while the record waits go with it; once it is in the lab's
// store they go there or, while that cannot be reached, wait on the station with
// the record as it sent it. Only a record of another run of the station has no
// copy to wait with: its results are refused, saying so. The register lives in
// the lab's store alone.
TEST_F(LabServer, ResultsFollowTheRecordWhereverItIs) {
  ASSERT_TRUE(server->stop());
  auto store = labStore("outbox.sqlite");
  CalibrationRecord in = test::labRecord(221, 1);
  ASSERT_TRUE(store->add(in)) << store->problem();
  ASSERT_TRUE(store->keptLocally());
  const std::vector<RecordResult> check = {test::sampleResult(1, true, 26.0), test::sampleResult(2, true, 27.0)};
  ASSERT_TRUE(store->appendResults(in.uuid, check)) << store->problem();
  in.results.insert(in.results.end(), check.begin(), check.end());
  // Signed while it waits, then checked twice: the checks' readings reach the
  // lab's trail with the record and its signature.
  CalibrationRecord made = test::labRecord(221, 2);
  ASSERT_TRUE(store->add(made)) << store->problem();
  CalibrationRecord sealed;
  ASSERT_TRUE(store->load(made.uuid, sealed)) << store->problem();
  ASSERT_TRUE(store->addSignature(
      test::signatureBy(sealed, signing::Meaning::Performed, 1001, "aroth", "Ana Roth", "trimwell-operator")))
      << store->problem();
  const std::vector<RecordResult> refused = {test::sampleResult(0, true, 24.5)};
  for (const double reading : {24.5, 24.5}) {
    EXPECT_FALSE(store->appendResults(sealed.uuid, {test::sampleResult(0, true, reading)}));
    EXPECT_EQ(store->problem(), kSealedRefusal);
  }
  CalibrationRecord carried;  // as the outbox sends it
  ASSERT_TRUE(store->load(made.uuid, carried));
  EXPECT_EQ(carried.refusedChecks.size(), 2u);
  ASSERT_TRUE(server->start()) << server->problem();
  ASSERT_TRUE(sendAll(*store));
  CalibrationRecord sent;
  ASSERT_TRUE(PostgresRecordStore(server->url()).load(in.uuid, sent));
  test::expectSameRecord(in, sent);
  // Sent again, as by a station stopped before it took the record out.
  ASSERT_TRUE(PostgresRecordStore(server->url()).add(carried));
  std::vector<signing::AuditEntry> trail;
  ASSERT_TRUE(PostgresRecordStore(server->url()).recordTrail(sealed.uuid, trail));
  ASSERT_EQ(trail.size(), 4u);
  EXPECT_EQ(trail[1].event, signing::kSignedEvent);
  for (const std::size_t at : {2u, 3u}) {
    EXPECT_EQ(trail[at].event, kCheckNotAdded);
    EXPECT_EQ(trail[at].details, checkReadings(refused));
  }
  EXPECT_TRUE(PostgresRecordStore(server->url()).verify().ok);

  ASSERT_TRUE(server->stop());
  const std::vector<RecordResult> late = {test::sampleResult(0, true, 28.0)};
  ASSERT_TRUE(store->appendResults(in.uuid, late)) << store->problem();
  in.results.insert(in.results.end(), late.begin(), late.end());
  EXPECT_EQ(store->waiting(), 1u);
  CalibrationRecord waiting;
  ASSERT_TRUE(store->load(in.uuid, waiting)) << store->problem();
  EXPECT_TRUE(waiting.waiting);
  EXPECT_EQ(waiting.results.size(), in.results.size());

  auto nextRun = labStore("outbox2.sqlite");
  EXPECT_FALSE(nextRun->appendResults(in.uuid, check));
  EXPECT_EQ(nextRun->problem().rfind("the results cannot be added to record " + in.uuid +
                                       ", which is in the lab's record store, while that store cannot be reached: "
                                       "cannot reach ",
                                   0),
            0u)
      << nextRun->problem();
  std::vector<metrology::StandardEntry> standards;
  EXPECT_FALSE(store->listStandards(standards));
  EXPECT_EQ(store->problem().rfind("cannot reach ", 0), 0u) << store->problem();
  EXPECT_FALSE(store->saveStandard(test::sampleStandard("PRT 7", 0.02)));
  EXPECT_EQ(store->problem().rfind("cannot reach ", 0), 0u) << store->problem();
  ASSERT_TRUE(server->start()) << server->problem();
  ASSERT_TRUE(sendAll(*store));
  EXPECT_EQ(store->waiting(), 0u);
  ASSERT_TRUE(PostgresRecordStore(server->url()).load(in.uuid, sent));
  test::expectSameRecord(in, sent);
  // Once read, the register stays the rows' while the lab's store is away: its
  // standards are still there to choose, and still asked for.
  ASSERT_TRUE(store->saveStandard(test::sampleStandard("PRT 7", 0.02))) << store->problem();
  ASSERT_TRUE(store->listStandards(standards)) << store->problem();
  ASSERT_TRUE(server->stop());
  ASSERT_TRUE(store->listStandards(standards)) << store->problem();
  ASSERT_EQ(standards.size(), 1u);
  EXPECT_EQ(standards[0], test::sampleStandard("PRT 7", 0.02));
  ASSERT_TRUE(server->start()) << server->problem();
}

// Rules a station put in force while the lab's store was away still hold there
// until the lab has rules of its own: a signer's own settings do not take over.
TEST_F(LabServer, RulesEnteredWhileTheLabWasAwayStillHold) {
  ASSERT_TRUE(server->stop());
  auto store = labStore("rules.sqlite");
  ASSERT_TRUE(store->noteStationEvent(signing::kRulesInForceEvent, "", "four-eyes: yes"));
  ASSERT_TRUE(server->start()) << server->problem();
  std::string rules;
  ASSERT_TRUE(PostgresRecordStore(server->url()).lastStationEvent(signing::kRulesInForceEvent, rules));
  ASSERT_EQ(rules, "");
  ASSERT_TRUE(store->lastStationEvent(signing::kRulesInForceEvent, rules)) << store->problem();
  EXPECT_EQ(rules, "four-eyes: yes");
}

// At a normal close what waits goes while the lab's store answers, the operator
// told how many wait before each round; while it cannot be reached, nothing is
// waited for, and the operator's word stops the sending at once.
// Enough records that one round of sending outlasts the closing flush's wait for
// it: the fault heard before the server came back must not end the flush.
TEST_F(LabServer, ClosingSendsWhatWaits) {
  constexpr std::size_t kWaiting = 300;
  ASSERT_TRUE(server->stop());
  auto store = labStore("outbox.sqlite");
  for (std::size_t i = 0; i < kWaiting; ++i) {
    CalibrationRecord r = test::labRecord(221, i);
    ASSERT_TRUE(store->add(r)) << store->problem();
  }
  std::vector<std::size_t> told;
  const auto tell = [&told](std::size_t waiting) {
    told.push_back(waiting);
    return true;
  };
  EXPECT_EQ(store->finishSending(seconds(10), tell), kWaiting);
  EXPECT_EQ(told, std::vector<std::size_t>{kWaiting});

  ASSERT_TRUE(server->start()) << server->problem();
  std::size_t stoppedAt = 0;
  const std::size_t left = store->finishSending(seconds(10), [&stoppedAt](std::size_t waiting) {
    stoppedAt = waiting;
    return false;
  });
  EXPECT_EQ(left, stoppedAt);
  told.clear();
  EXPECT_EQ(store->finishSending(seconds(10), tell), 0u);
  EXPECT_EQ(labUuids().size(), kWaiting);
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i], told[i - 1]);
}

// An outbox that cannot be opened (a file stands where its folder should be) does
// not keep the lab's store from taking records while it answers.
TEST_F(LabServer, LabStoreIsUsedWithoutAnOutbox) {
  dir.write("blocked", "a file in the folder's place");
  auto store = labStore("blocked/outbox.sqlite");
  EXPECT_FALSE(store->sendNow(seconds(30)));
  EXPECT_EQ(store->keepingProblem(), "");
  CalibrationRecord record = test::sampleRecord(221, 1);
  ASSERT_TRUE(store->add(record)) << store->problem();
  EXPECT_FALSE(store->keptLocally());
  EXPECT_EQ(store->describe(record), "record " + std::to_string(record.id));
  EXPECT_EQ(labUuids(), std::vector<std::string>{record.uuid});
  ASSERT_TRUE(server->stop());
  EXPECT_FALSE(store->sendNow(seconds(30)));
  EXPECT_NE(store->keepingProblem().find("cannot open"), std::string::npos) << store->keepingProblem();
  CalibrationRecord lost = test::sampleRecord(221, 2);
  EXPECT_FALSE(store->add(lost));
  EXPECT_NE(store->problem().find("the station's outbox cannot keep the record: "), std::string::npos)
      << store->problem();
}

// A role that may read but not write: the record stays in the outbox, and says why.
TEST_F(LabServer, LabRefusingTheStationKeepsTheRecordWaiting) {
  {
    PostgresRecordStore admin(server->url());
    ASSERT_TRUE(admin.isConnected()) << admin.problem();
  }
  ASSERT_TRUE(server->sql("CREATE ROLE reader LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"));
  auto store = labStore("outbox.sqlite", server->url("reader", ""));
  CalibrationRecord record = test::sampleRecord(221, 1);
  ASSERT_TRUE(store->add(record));
  EXPECT_FALSE(store->sendNow(seconds(30)));
  EXPECT_EQ(store->labFault(), StoreFault::RefusesStation);
  EXPECT_EQ(store->waiting(), 1u);
  CalibrationRecord next = test::sampleRecord(221, 2);
  ASSERT_TRUE(store->add(next));
  EXPECT_NE(store->describe(next).find("does not let this station keep records"), std::string::npos)
      << store->describe(next);
  EXPECT_TRUE(labUuids().empty());
}

// A record the lab refuses for its content never holds up the others: an invalid
// operator name is made valid and noted; a record refused even so is set aside.
TEST_F(LabServer, RecordRefusedForItsContentDoesNotBlockTheOthers) {
  {
    PostgresRecordStore admin(server->url());
    ASSERT_TRUE(admin.isConnected()) << admin.problem();
  }
  ASSERT_TRUE(server->sql("ALTER TABLE records ADD CONSTRAINT no_poison CHECK (datasheet_name <> 'poison')"));
  ASSERT_TRUE(server->stop());
  auto store = labStore("outbox.sqlite");
  CalibrationRecord badName = test::sampleRecord(221, 1);
  badName.operatorName = "op\xff";
  CalibrationRecord poisoned = test::sampleRecord(221, 2);
  poisoned.datasheetName = "poison";
  CalibrationRecord good = test::sampleRecord(221, 3);
  for (CalibrationRecord* r : {&badName, &poisoned, &good}) ASSERT_TRUE(store->add(*r));
  ASSERT_TRUE(server->start());
  ASSERT_TRUE(sendAll(*store));
  EXPECT_EQ(labUuids(), (std::vector<std::string>{badName.uuid, good.uuid}));
  CalibrationRecord sent;
  ASSERT_TRUE(store->load(badName.uuid, sent));
  EXPECT_EQ(sent.operatorName, "op\xEF\xBF\xBD");
  EXPECT_NE(sent.options.find("Texts made valid UTF-8=operator"), std::string::npos) << sent.options;
  const std::vector<std::string> notes = store->takeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("waiting record 2 (" + poisoned.uuid + ") is set aside: the lab's record store refuses "
                           "the record: ",
                           0),
            0u)
      << notes[0];
  EXPECT_EQ(store->waiting(), 0u);
}

// A hung server (every process of it stopped) costs the window's thread nothing:
// each record is kept at once, and goes to the lab once the server runs again.
TEST_F(LabServer, StalledServerNeverHoldsUpTheStation) {
  auto store = labStore("outbox.sqlite");
  CalibrationRecord first = test::sampleRecord(221, 0);
  ASSERT_TRUE(store->add(first));
  ASSERT_TRUE(sendAll(*store));
  ASSERT_TRUE(server->pause());
  std::vector<std::string> added;
  auto longest = std::chrono::steady_clock::duration::zero();
  for (int serial = 1; serial <= 20; ++serial) {
    CalibrationRecord r = test::sampleRecord(221, serial);
    const auto start = std::chrono::steady_clock::now();
    const bool kept = store->add(r);
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(kept) << store->problem();
    added.push_back(r.uuid);
  }
  std::vector<RecordSummary> list;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(store->list(0, list));
  const auto listing = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(store->problem(), "the lab's store does not answer");
  EXPECT_EQ(list.size(), 20u);  // what waits on this station
  ASSERT_TRUE(server->resume());
  EXPECT_LT(longest, milliseconds(100));
  EXPECT_LT(listing, milliseconds(LabRecordStore::kLookupWaitMs + 500));
  ASSERT_TRUE(sendAll(*store));
  const std::vector<std::string> lab = labUuids();
  EXPECT_EQ(std::set<std::string>(lab.begin(), lab.end()).size(), 21u);
  EXPECT_EQ(lab.size(), 21u);
}

// Two stations writing while the server is killed five times: every record
// arrives, once.
TEST_F(LabServer, ServerKilledWhileTwoStationsWriteLosesAndDoublesNothing) {
  constexpr int kEach = 200;
  std::atomic<int> written{0};
  std::unique_ptr<LabRecordStore> stores[2] = {labStore("outbox0.sqlite"), labStore("outbox1.sqlite")};
  std::vector<std::string> uuids[2];
  auto station = [&](int which) {
    for (int i = 0; i < kEach; ++i) {
      CalibrationRecord r = test::sampleRecord(221 + which, i);
      EXPECT_TRUE(stores[which]->add(r)) << stores[which]->problem();
      uuids[which].push_back(r.uuid);
      ++written;
    }
  };
  std::thread first(station, 0);
  std::thread second(station, 1);
  for (int kill = 1; kill <= 5; ++kill) {
    while (written < kill * 2 * kEach / 6) std::this_thread::yield();
    EXPECT_TRUE(server->stop());
    EXPECT_TRUE(server->start());
  }
  first.join();
  second.join();
  for (auto& store : stores) EXPECT_TRUE(sendAll(*store));
  const std::vector<std::string> lab = labUuids();
  std::set<std::string> wanted(uuids[0].begin(), uuids[0].end());
  wanted.insert(uuids[1].begin(), uuids[1].end());
  EXPECT_EQ(lab.size(), 2u * kEach);
  EXPECT_EQ(std::set<std::string>(lab.begin(), lab.end()), wanted);
}

// Two stations sharing one home and its outbox: each record is sent by one of
// them (the lab counts every attempt, kept or not).
TEST_F(LabServer, TwoStationsSharingAnOutboxSendEachRecordOnce) {
  {
    PostgresRecordStore admin(server->url());
    ASSERT_TRUE(admin.isConnected()) << admin.problem();
  }
  ASSERT_TRUE(server->sql("CREATE TABLE sends(uuid TEXT);"
                          "CREATE FUNCTION count_send() RETURNS trigger LANGUAGE plpgsql AS"
                          " $$BEGIN INSERT INTO sends VALUES (NEW.uuid); RETURN NEW; END$$;"
                          "CREATE TRIGGER count_send BEFORE INSERT ON records FOR EACH ROW EXECUTE FUNCTION count_send()"))
      << server->problem();
  ASSERT_TRUE(server->stop());
  {
    SqliteRecordStore outbox(dir.file("shared.sqlite"));
    for (int i = 0; i < 300; ++i) {
      CalibrationRecord r = test::sampleRecord(221, i);
      ASSERT_TRUE(outbox.add(r));
    }
  }
  ASSERT_TRUE(server->start());
  auto one = labStore("shared.sqlite");
  auto other = labStore("shared.sqlite");
  std::thread a([&] { EXPECT_TRUE(sendAll(*one)); });
  std::thread b([&] { EXPECT_TRUE(sendAll(*other)); });
  a.join();
  b.join();
  EXPECT_EQ(labUuids().size(), 300u);
  PGconn* c = PQconnectdb(server->url().c_str());
  PGresult* r = PQexec(c, "SELECT count(*) FROM sends");
  EXPECT_STREQ(PQgetvalue(r, 0, 0), "300");
  PQclear(r);
  PQfinish(c);
}

// A station killed while it sends 1000 waiting records, and still writing new ones:
// the next start sends what is left, and the lab has each record once.
TEST_F(LabServer, KillDuringAFlushLosesNothing) {
  ASSERT_TRUE(server->stop());
  std::set<std::string> wanted;
  {
    SqliteRecordStore outbox(dir.file("outbox.sqlite"));
    for (int i = 0; i < 1000; ++i) {
      CalibrationRecord r = test::sampleRecord(221, i);
      ASSERT_TRUE(outbox.add(r));
      wanted.insert(r.uuid);
    }
  }
  ASSERT_TRUE(server->start());
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t station = fork();
  ASSERT_GE(station, 0);
  if (station == 0) {
    close(pipeEnds[0]);
    LabRecordStore store(std::make_unique<PostgresRecordStore>(server->url()),
                         std::make_unique<SqliteRecordStore>(dir.file("outbox.sqlite")));
    for (int serial = 0;; ++serial) {
      CalibrationRecord r = test::sampleRecord(243, serial);
      if (!store.add(r)) _exit(3);
      if (write(pipeEnds[1], r.uuid.c_str(), 36) != 36) _exit(4);  // kept: reported
    }
  }
  close(pipeEnds[1]);
  char uuid[36];
  // The kill comes once the lab has some of the waiting records.
  for (std::size_t sent = 0; sent < 200;) {
    ASSERT_EQ(read(pipeEnds[0], uuid, 36), 36);
    wanted.insert(std::string(uuid, 36));
    sent = labUuids().size();
  }
  kill(station, SIGKILL);
  int status = 0;
  waitpid(station, &status, 0);
  while (read(pipeEnds[0], uuid, 36) == 36) wanted.insert(std::string(uuid, 36));
  close(pipeEnds[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_LT(labUuids().size(), wanted.size());  // killed mid-flush

  auto store = labStore("outbox.sqlite");
  ASSERT_TRUE(sendAll(*store));
  const std::vector<std::string> lab = labUuids();
  const std::set<std::string> there(lab.begin(), lab.end());
  EXPECT_EQ(there.size(), lab.size());  // none twice
  for (const std::string& uuid : wanted) EXPECT_EQ(there.count(uuid), 1u) << uuid;
  // The record kept as the kill came, before it was reported, may be there too.
  EXPECT_LE(lab.size(), wanted.size() + 1);
}

}  // namespace
}  // namespace trimwell
