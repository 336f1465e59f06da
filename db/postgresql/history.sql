-- History of the nine equivalence tables, PostgreSQL: every insert, update and delete of a
-- mapping, by the tool or by any other client, leaves one record in EQVHIST, written in the
-- same transaction as the change by a trigger.
--
--   psql -v integration_role=QUENDAL_INTEGRA -f history.sql
--
-- Run it as the owner of the objects, after integration.sql: on a new database, or on one that
-- has run without history until now (the tool finds the history when it is there). The trigger
-- function runs with the owner's rights; the integration account may read the records and
-- nothing more, so that no one who writes mappings can rewrite what they did.
--
-- Who: the session's user, and the client's application name. The tool sets that to its
-- program and the operating-system user and machine, "quendal-equivalencias (ana@pc-07)".

\set ON_ERROR_STOP on
SET search_path TO :"integration_role";

-- COPERHIST: A (alta, an insert), C (cambio, an update), B (baja, a delete). The values before
-- (ANTE) and after (DESP) the change: the Quendal code, the other system's code as text, and
-- the company before (a company's own record, NCODIEMPR, is its company after the change, or
-- before a delete). NFILAHIST is the row's ROWID, which an update never changes.
CREATE TABLE eqvhist (
    ncodihist bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    dhorahist timestamptz NOT NULL,
    ctablhist varchar(8) NOT NULL,
    coperhist char(1) NOT NULL CHECK (coperhist IN ('A', 'C', 'B')),
    nfilahist bigint NOT NULL,
    ncodiempr integer NOT NULL,
    nemprante integer,
    nquenante integer,
    cotroante varchar(11),
    nquendesp integer,
    cotrodesp varchar(11),
    cusuahist varchar(63),
    caplihist varchar(63)
);

-- A page's history: one kind of one company, newest first.
CREATE INDEX eqvhist_pagina ON eqvhist (ctablhist, ncodiempr, ncodihist);

-- The trigger's arguments name the table's Quendal code column and other-system code column.
CREATE FUNCTION eqvhist_record() RETURNS trigger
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
                         nquenante, cotroante, nquendesp, cotrodesp, cusuahist, caplihist)
    VALUES (clock_timestamp(), upper(TG_TABLE_NAME),
            CASE TG_OP WHEN 'INSERT' THEN 'A' WHEN 'UPDATE' THEN 'C' ELSE 'B' END,
            (coalesce(after, before) ->> 'rowid')::bigint,
            (coalesce(after, before) ->> 'ncodiempr')::integer,
            (before ->> 'ncodiempr')::integer,
            (before ->> TG_ARGV[0])::integer, before ->> TG_ARGV[1],
            (after ->> TG_ARGV[0])::integer, after ->> TG_ARGV[1],
            session_user, nullif(current_setting('application_name'), ''));
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION eqvhist_record() FROM PUBLIC;

-- An update that leaves every value as it was changes nothing to record.
CREATE TRIGGER eqvdepr_historial AFTER INSERT OR DELETE ON eqvdepr
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodidepr', 'ncodieqvd');
CREATE TRIGGER eqvdepr_historial_cambio AFTER UPDATE ON eqvdepr
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodidepr', 'ncodieqvd');
CREATE TRIGGER eqvvari_historial AFTER INSERT OR DELETE ON eqvvari
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodivari', 'ncodieqvv');
CREATE TRIGGER eqvvari_historial_cambio AFTER UPDATE ON eqvvari
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodivari', 'ncodieqvv');
CREATE TRIGGER eqventi_historial AFTER INSERT OR DELETE ON eqventi
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodienti', 'ncodieqve');
CREATE TRIGGER eqventi_historial_cambio AFTER UPDATE ON eqventi
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodienti', 'ncodieqve');
CREATE TRIGGER eqvloca_historial AFTER INSERT OR DELETE ON eqvloca
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodiloca', 'ncodieqvl');
CREATE TRIGGER eqvloca_historial_cambio AFTER UPDATE ON eqvloca
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodiloca', 'ncodieqvl');
CREATE TRIGGER eqvmerc_historial AFTER INSERT OR DELETE ON eqvmerc
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodimerc', 'ncodieqvm');
CREATE TRIGGER eqvmerc_historial_cambio AFTER UPDATE ON eqvmerc
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodimerc', 'ncodieqvm');
CREATE TRIGGER eqvsilo_historial AFTER INSERT OR DELETE ON eqvsilo
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodisilo', 'ncodieqvs');
CREATE TRIGGER eqvsilo_historial_cambio AFTER UPDATE ON eqvsilo
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodisilo', 'ncodieqvs');
CREATE TRIGGER eqvplfi_historial AFTER INSERT OR DELETE ON eqvplfi
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodiplfi', 'ncodieqvp');
CREATE TRIGGER eqvplfi_historial_cambio AFTER UPDATE ON eqvplfi
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodiplfi', 'ncodieqvp');
CREATE TRIGGER eqvesta_historial AFTER INSERT OR DELETE ON eqvesta
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodiesta', 'ncodieqve');
CREATE TRIGGER eqvesta_historial_cambio AFTER UPDATE ON eqvesta
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodiesta', 'ncodieqve');
CREATE TRIGGER eqvmuni_historial AFTER INSERT OR DELETE ON eqvmuni
    FOR EACH ROW EXECUTE FUNCTION eqvhist_record('ncodimuni', 'ncodieqvm');
CREATE TRIGGER eqvmuni_historial_cambio AFTER UPDATE ON eqvmuni
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION eqvhist_record('ncodimuni', 'ncodieqvm');

GRANT SELECT ON eqvhist TO :"integration_role";

RESET search_path;
