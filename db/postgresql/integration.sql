-- Integration schema, PostgreSQL: the company table, the nine equivalence tables, the three
-- code lists with their views, Oracle's LPAD, and the integration account's grants.
--
--   psql -v integration_role=QUENDAL_INTEGRA -v erp_schema=ERPDB -f integration.sql
--
-- Run it as the owner of the objects (not as the integration account), after the ERP schema
-- exists. The schema takes the integration account's name, quoted, so that the server's
-- default search path ("$user", public) finds its objects unqualified, as the tool's
-- statements name them. The role must exist; its name is case-sensitive.
--
-- Every table has a column ROWID, an identity: the row identity by which the tool locks,
-- updates and deletes a row. It never changes when the row is updated. It comes last, so that
-- an INSERT without a column list fills the other columns in their order.

\set ON_ERROR_STOP on
CREATE SCHEMA :"integration_role";
SET search_path TO :"integration_role";

-- Oracle's LPAD(number, length, pad): the number as text, padded on the left and cut to the
-- length; null for a length below 1.
CREATE FUNCTION lpad(integer, integer, integer) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    RETURN CASE WHEN $2 >= 1 THEN pg_catalog.lpad($1::text, $2, $3::text) END;

CREATE TABLE eqvempr (
    ncodiempr integer NOT NULL,
    cnomeempr varchar(50) NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvempr_uk UNIQUE (ncodiempr)
);

CREATE TABLE eqvdepr (
    ncodidepr integer NOT NULL,
    ncodieqvd integer NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvdepr_uk_otro UNIQUE (ncodiempr, ncodieqvd)
);

CREATE TABLE eqvvari (
    ncodivari integer NOT NULL,
    ncodieqvv integer NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvvari_uk_otro UNIQUE (ncodiempr, ncodieqvv)
);

CREATE TABLE eqventi (
    ncodienti integer NOT NULL,
    ncodieqve integer NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqventi_uk_otro UNIQUE (ncodiempr, ncodieqve)
);

CREATE TABLE eqvloca (
    ncodiloca integer NOT NULL,
    ncodieqvl integer NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvloca_uk_otro UNIQUE (ncodiempr, ncodieqvl)
);

CREATE TABLE eqvmerc (
    ncodimerc integer NOT NULL,
    ncodieqvm integer NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvmerc_uk_otro UNIQUE (ncodiempr, ncodieqvm)
);

CREATE TABLE eqvsilo (
    ncodisilo integer NOT NULL,
    ncodieqvs integer NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvsilo_uk_otro UNIQUE (ncodiempr, ncodieqvs)
);

CREATE TABLE eqvplfi (
    ncodiplfi integer NOT NULL,
    ncodieqvp varchar(6) NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvplfi_uk_otro UNIQUE (ncodiempr, ncodieqvp),
    CONSTRAINT eqvplfi_uk_quendal UNIQUE (ncodiempr, ncodiplfi)
);

CREATE TABLE eqvesta (
    ncodiesta integer NOT NULL,
    ncodieqve integer NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvesta_uk_otro UNIQUE (ncodiempr, ncodieqve),
    CONSTRAINT eqvesta_uk_quendal UNIQUE (ncodiempr, ncodiesta)
);

CREATE TABLE eqvmuni (
    ncodimuni integer NOT NULL,
    ncodieqvm integer NOT NULL,
    ncodiempr integer NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CONSTRAINT eqvmuni_uk_otro UNIQUE (ncodiempr, ncodieqvm),
    CONSTRAINT eqvmuni_uk_quendal UNIQUE (ncodiempr, ncodimuni)
);

-- The code lists behind the three views. At a site the views may read the ERP instead; the
-- tool reads only the views.
CREATE TABLE cfgplfi (ncodiplfi integer PRIMARY KEY, cnomeplfi varchar(30) NOT NULL);
CREATE TABLE cfgesta (ncodiesta integer PRIMARY KEY, cnomeesta varchar(30) NOT NULL);
CREATE TABLE cfgmuni (ncodimuni integer PRIMARY KEY, cnomemuni varchar(30) NOT NULL);

CREATE VIEW v_cfgplfi AS SELECT ncodiplfi, cnomeplfi FROM cfgplfi;
CREATE VIEW v_cfgesta AS SELECT ncodiesta, cnomeesta FROM cfgesta;
CREATE VIEW v_cfgmuni AS SELECT ncodimuni, cnomemuni FROM cfgmuni;

-- The integration account reads the company table, the views and the ERP's master tables,
-- and writes the nine equivalence tables only: their three mapped columns, never ROWID, which
-- stays the server's (UPDATE on a column is also what SELECT ... FOR UPDATE asks for).
GRANT USAGE ON SCHEMA :"integration_role" TO :"integration_role";
GRANT SELECT ON eqvempr, v_cfgplfi, v_cfgesta, v_cfgmuni TO :"integration_role";
GRANT SELECT, DELETE
    ON eqvdepr, eqvvari, eqventi, eqvloca, eqvmerc, eqvsilo, eqvplfi, eqvesta, eqvmuni
    TO :"integration_role";
GRANT INSERT (ncodidepr, ncodieqvd, ncodiempr), UPDATE (ncodidepr, ncodieqvd, ncodiempr)
    ON eqvdepr TO :"integration_role";
GRANT INSERT (ncodivari, ncodieqvv, ncodiempr), UPDATE (ncodivari, ncodieqvv, ncodiempr)
    ON eqvvari TO :"integration_role";
GRANT INSERT (ncodienti, ncodieqve, ncodiempr), UPDATE (ncodienti, ncodieqve, ncodiempr)
    ON eqventi TO :"integration_role";
GRANT INSERT (ncodiloca, ncodieqvl, ncodiempr), UPDATE (ncodiloca, ncodieqvl, ncodiempr)
    ON eqvloca TO :"integration_role";
GRANT INSERT (ncodimerc, ncodieqvm, ncodiempr), UPDATE (ncodimerc, ncodieqvm, ncodiempr)
    ON eqvmerc TO :"integration_role";
GRANT INSERT (ncodisilo, ncodieqvs, ncodiempr), UPDATE (ncodisilo, ncodieqvs, ncodiempr)
    ON eqvsilo TO :"integration_role";
GRANT INSERT (ncodiplfi, ncodieqvp, ncodiempr), UPDATE (ncodiplfi, ncodieqvp, ncodiempr)
    ON eqvplfi TO :"integration_role";
GRANT INSERT (ncodiesta, ncodieqve, ncodiempr), UPDATE (ncodiesta, ncodieqve, ncodiempr)
    ON eqvesta TO :"integration_role";
GRANT INSERT (ncodimuni, ncodieqvm, ncodiempr), UPDATE (ncodimuni, ncodieqvm, ncodiempr)
    ON eqvmuni TO :"integration_role";
GRANT USAGE ON SCHEMA :erp_schema TO :"integration_role";
GRANT SELECT ON :erp_schema.baldepr, :erp_schema.balvari, :erp_schema.cfgenti,
    :erp_schema.cfgloca, :erp_schema.fatmerc, :erp_schema.balsilo TO :"integration_role";

RESET search_path;
