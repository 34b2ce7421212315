-- Destination sample database (destino.fdb): the tables an import writes to.
-- make-samples.sh creates the database (dialect 3, default character set
-- UTF8), then feeds it tipos.sql (an empty TIPOS of the origin's shape) and
-- this file. The origin's accented names arrive as the same characters.
-- Every table starts empty.
--
-- CLIENTES has the origin's columns and one rule more: SALDO may not be
-- negative. Of the 120 origin rows exactly two break it, so an import of
-- CLIENTES into CLIENTES stores 118 rows and refuses these 2:
--
--   ID 37  Elena López Navarro    Bilbao   SALDO -8749.73
--   ID 84  Marta Navarro Moreno   Sevilla  SALDO -7972.36
--
-- each with the server's message
--   Operation violates CHECK constraint CHK_CLIENTES_SALDO on view or table
--   CLIENTES
--   -At trigger 'CHECK_1'
-- The outcome does not depend on emptying the table first, as the table
-- starts empty and the rule looks at the incoming row alone.

create table CLIENTES (
  ID      integer not null primary key,
  NOMBRE  varchar(60),
  CIUDAD  varchar(30),
  ALTA    date,
  SALDO   numeric(12,2),
  constraint CHK_CLIENTES_SALDO check (SALDO >= 0)
);

-- The same customers under another key name: ID does not pair with
-- COD_CLIENTE by itself, the user pairs them by dragging. No SALDO rule here,
-- so all 120 origin rows fit.
create table CLIENTES2 (
  COD_CLIENTE  integer not null primary key,
  NOMBRE       varchar(60),
  CIUDAD       varchar(30),
  ALTA         date,
  SALDO        numeric(12,2)
);

commit;
