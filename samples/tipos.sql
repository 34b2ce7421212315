-- TIPOS: one column of every column type that Tolvane reads and writes, plus
-- a computed column and a column on a NOT NULL domain with a default value.
-- Both sample databases get this same table; origen.sql fills it.
--
-- Storage of the exact numerics in dialect 3: up to 4 digits in a 16-bit
-- integer, up to 9 digits in a 32-bit integer, up to 18 digits in a 64-bit
-- integer; the scale is the number of decimals. NUMERIC(9,6) and
-- NUMERIC(18,6) have more than 4 decimals, which Tolvane handles as floating
-- point.
--
-- The primary key is left unnamed on purpose: its index is then called
-- RDB$PRIMARYnn, which is how the grid finds a table's key.

create domain D_ESTADO varchar(10) default 'ACTIVO' not null;

create table TIPOS (
  ID           integer not null primary key,
  C_CHAR       char(10),
  C_VARCHAR    varchar(40),
  C_SMALLINT   smallint,
  C_INTEGER    integer,
  C_NUM_4_0    numeric(4,0),
  C_NUM_4_2    numeric(4,2),
  C_NUM_9_0    numeric(9,0),
  C_NUM_9_3    numeric(9,3),
  C_NUM_9_6    numeric(9,6),
  C_NUM_18_0   numeric(18,0),
  C_NUM_18_4   numeric(18,4),
  C_NUM_18_6   numeric(18,6),
  C_DEC_9_2    decimal(9,2),
  C_DEC_18_2   decimal(18,2),
  C_FLOAT      float,
  C_DOUBLE     double precision,
  C_DATE       date,
  C_TIME       time,
  C_TIMESTAMP  timestamp,
  C_TEXTO      blob sub_type text,
  C_BINARIO    blob sub_type binary,
  -- Read-only: never part of an insert or update.
  C_CALCULADO  computed by (C_INTEGER * 2),
  -- Required: NOT NULL and its domain has a default value.
  ESTADO       D_ESTADO
);

commit;
