// The statements of the record store on a PostgreSQL server, as the store prepares them and as
// the benchmark's floor sends them bare. Parameters: $1 the path, $2 the kind; a put's $3 the
// codes and $4 the values, as arrays.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_PG_STATEMENTS_H
#define VELMONTARI_PLATFORM_RECORDSTORE_PG_STATEMENTS_H

namespace Velmontari {
namespace RecordStore {

inline constexpr char kPgLoadTypes[] = "(bytea, integer)";
inline constexpr char kPgLoad[] =
    "SELECT a.code, a.value FROM velmontari.records r"
    " LEFT JOIN velmontari.attributes a ON a.record = r.id"
    " WHERE r.kind = $2 AND pg_catalog.sha256(r.path) = pg_catalog.sha256($1) AND r.path = $1"
    " ORDER BY a.code";

// The record row's upsert locks it, so that puts on one record apply one after the other.
inline constexpr char kPgPutTypes[] = "(bytea, integer, integer[], bytea[])";
inline constexpr char kPgPut[] =
    "WITH r AS (INSERT INTO velmontari.records AS t(path, kind) VALUES ($1, $2)"
    " ON CONFLICT (kind, (pg_catalog.sha256(path))) DO UPDATE SET kind = EXCLUDED.kind"
    " RETURNING t.id)"
    " INSERT INTO velmontari.attributes AS a(record, code, value)"
    " SELECT r.id, u.code, u.value FROM r,"
    " ROWS FROM (pg_catalog.unnest($3), pg_catalog.unnest($4)) AS u(code, value)"
    " ON CONFLICT (record, code) DO UPDATE SET value = EXCLUDED.value";

inline constexpr char kPgDeleteTypes[] = "(bytea, integer)";
inline constexpr char kPgDelete[] =
    "DELETE FROM velmontari.records"
    " WHERE kind = $2 AND pg_catalog.sha256(path) = pg_catalog.sha256($1) AND path = $1"
    " RETURNING id";

}  // namespace RecordStore
}  // namespace Velmontari

#endif
