-- Quendal ERP schema, PostgreSQL: the six master tables whose names the tool shows.
-- The code is the primary key, so a code has at most one row.
--
--   psql -v erp_schema=ERPDB -f erp.sql
--
-- The schema name is written unquoted, as the tool's statements write it, so ERPDB and erpdb
-- name the same schema.

\set ON_ERROR_STOP on
CREATE SCHEMA :erp_schema;
SET search_path TO :erp_schema;

CREATE TABLE baldepr (ncodidepr integer PRIMARY KEY, cnomedepr varchar(50) NOT NULL);
CREATE TABLE balvari (ncodivari integer PRIMARY KEY, cnomevari varchar(50) NOT NULL);
CREATE TABLE cfgenti (ncodienti integer PRIMARY KEY, cnomeenti varchar(50) NOT NULL);
CREATE TABLE cfgloca (ncodiloca integer PRIMARY KEY, cnomeloca varchar(50) NOT NULL);
CREATE TABLE fatmerc (ncodimerc integer PRIMARY KEY, cnomemerc varchar(50) NOT NULL);
CREATE TABLE balsilo (ncodisilo integer PRIMARY KEY, cnomesilo varchar(50) NOT NULL);

RESET search_path;
