-- History of the nine equivalence tables, PostgreSQL: what history.sql leaves out, to run after
-- it (a new database runs both) or alone on a database whose history was made before. It may run
-- again. Run it as the owner of the objects:
--
--   psql -v integration_role=QUENDAL_INTEGRA -f history-update.sql
--
-- Who, in full and where from: the tool names its program, the operating-system user and the
-- machine in full UTF-8 (quendal.cliente; application_name keeps ASCII alone), and every
-- record keeps the address the session came from, which a client cannot choose. On a shared
-- account that address and, better, a login role of each person's own (a member of the
-- integration role) tell people apart; the name a client gives can be anything.
--
-- TRUNCATE fires no row trigger: it would empty a table with no record. It is refused; DELETE
-- removes every row as well, each with its baja.

\set ON_ERROR_STOP on
SET search_path TO :"integration_role";

ALTER TABLE eqvhist ADD COLUMN IF NOT EXISTS cdirehist varchar(45);

-- A company's history holds the rows moved out of it: found by their company before.
CREATE INDEX IF NOT EXISTS eqvhist_pagina_antes ON eqvhist (ctablhist, nemprante, ncodihist);

CREATE OR REPLACE FUNCTION eqvhist_record() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = :"integration_role", pg_temp
AS $$
DECLARE
    before jsonb;
    after jsonb;
BEGIN
    IF TG_OP <> 'INSERT' THEN
        before := to_jsonb(OLD);
    END IF;
    IF TG_OP <> 'DELETE' THEN
        after := to_jsonb(NEW);
    END IF;
    INSERT INTO eqvhist (dhorahist, ctablhist, coperhist, nfilahist, ncodiempr, nemprante,
                         nquenante, cotroante, nquendesp, cotrodesp, cusuahist, caplihist,
                         cdirehist)
    VALUES (clock_timestamp(), upper(TG_TABLE_NAME),
            CASE TG_OP WHEN 'INSERT' THEN 'A' WHEN 'UPDATE' THEN 'C' ELSE 'B' END,
            (coalesce(after, before) ->> 'rowid')::bigint,
            (coalesce(after, before) ->> 'ncodiempr')::integer,
            (before ->> 'ncodiempr')::integer,
            (before ->> TG_ARGV[0])::integer, before ->> TG_ARGV[1],
            (after ->> TG_ARGV[0])::integer, after ->> TG_ARGV[1],
            session_user,
            left(coalesce(nullif(current_setting('quendal.cliente', true), ''),
                          nullif(current_setting('application_name'), '')), 63),
            coalesce(host(inet_client_addr()), 'local'));
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION eqvhist_record() FROM PUBLIC;

CREATE OR REPLACE FUNCTION eqvhist_sin_truncate() RETURNS trigger
    LANGUAGE plpgsql
AS $$
BEGIN
    RAISE EXCEPTION 'EQVHIST: % no se vacía con TRUNCATE, que no deja historial; borre sus filas con DELETE', upper(TG_TABLE_NAME);
END
$$;

DROP TRIGGER IF EXISTS eqvdepr_sin_truncate ON eqvdepr;
CREATE TRIGGER eqvdepr_sin_truncate BEFORE TRUNCATE ON eqvdepr
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();
DROP TRIGGER IF EXISTS eqvvari_sin_truncate ON eqvvari;
CREATE TRIGGER eqvvari_sin_truncate BEFORE TRUNCATE ON eqvvari
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();
DROP TRIGGER IF EXISTS eqventi_sin_truncate ON eqventi;
CREATE TRIGGER eqventi_sin_truncate BEFORE TRUNCATE ON eqventi
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();
DROP TRIGGER IF EXISTS eqvloca_sin_truncate ON eqvloca;
CREATE TRIGGER eqvloca_sin_truncate BEFORE TRUNCATE ON eqvloca
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();
DROP TRIGGER IF EXISTS eqvmerc_sin_truncate ON eqvmerc;
CREATE TRIGGER eqvmerc_sin_truncate BEFORE TRUNCATE ON eqvmerc
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();
DROP TRIGGER IF EXISTS eqvsilo_sin_truncate ON eqvsilo;
CREATE TRIGGER eqvsilo_sin_truncate BEFORE TRUNCATE ON eqvsilo
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();
DROP TRIGGER IF EXISTS eqvplfi_sin_truncate ON eqvplfi;
CREATE TRIGGER eqvplfi_sin_truncate BEFORE TRUNCATE ON eqvplfi
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();
DROP TRIGGER IF EXISTS eqvesta_sin_truncate ON eqvesta;
CREATE TRIGGER eqvesta_sin_truncate BEFORE TRUNCATE ON eqvesta
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();
DROP TRIGGER IF EXISTS eqvmuni_sin_truncate ON eqvmuni;
CREATE TRIGGER eqvmuni_sin_truncate BEFORE TRUNCATE ON eqvmuni
    FOR EACH STATEMENT EXECUTE FUNCTION eqvhist_sin_truncate();

RESET search_path;
