-- Oracle: the two accounts, run by a DBA in SQL*Plus or SQLcl.
-- Written for Oracle Database 19c and later. NOT RUN HERE: the project's machines have no
-- Oracle server; the same objects are tried on SQLite and PostgreSQL.
--
-- QUENDAL_INTEGRA is the integration account the tool logs on with; its schema holds the
-- company table, the nine equivalence tables and the code-list views, named without a schema
-- in the tool's statements. ERPDB stands for the Quendal ERP's schema (any name will do; the
-- tool is told it as "Base Quendal").

CREATE USER QUENDAL_INTEGRA IDENTIFIED BY "QNDLINT"
    DEFAULT TABLESPACE USERS QUOTA UNLIMITED ON USERS;
GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW TO QUENDAL_INTEGRA;

-- Only for the sample ERP schema of erp.sql; a site's ERP schema exists already.
CREATE USER ERPDB IDENTIFIED BY "CHANGE_ME"
    DEFAULT TABLESPACE USERS QUOTA UNLIMITED ON USERS;
GRANT CREATE SESSION, CREATE TABLE TO ERPDB;
