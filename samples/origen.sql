-- Origin sample database (origen.fdb): the tables an import reads from.
-- make-samples.sh creates the database (dialect 3, default character set
-- WIN1252, as many older databases are), then feeds it tipos.sql and this
-- file, read as UTF-8.
--
-- CLIENTES: 120 customers, IDs 1 to 120. Every SALDO is positive except
-- those of IDs 37 and 84, which are negative: the destination's CLIENTES
-- refuses exactly these two rows (see destino.sql).
--
-- The names are Spanish, with accents and ñ: stored in WIN1252 here and in
-- UTF8 in the destination, they show how an import moves every character
-- from one character set into another.

create table CLIENTES (
  ID      integer not null primary key,
  NOMBRE  varchar(60),
  CIUDAD  varchar(30),
  ALTA    date,
  SALDO   numeric(12,2)
);

-- A view is a relation too, but it is not a table: it must not be offered in
-- the table lists.
create view V_CLIENTES_MADRID (ID, NOMBRE, SALDO) as
  select ID, NOMBRE, SALDO from CLIENTES where CIUDAD = 'Madrid';

commit;

set term ^ ;

-- Names: 15 first names and 17 surnames. As 15 and 17 have no common factor,
-- first name and first surname together never repeat within the 120 rows.
execute block as
  declare i integer = 1;
begin
  while (i <= 120) do
  begin
    insert into CLIENTES (ID, NOMBRE, CIUDAD, ALTA, SALDO)
    values (
      :i,
      decode(mod(:i - 1, 15),
        0, 'Ana', 1, 'Luis', 2, 'Carmen', 3, 'Javier', 4, 'Lucía',
        5, 'Miguel', 6, 'Elena', 7, 'Pablo', 8, 'Marta', 9, 'Sergio',
        10, 'Inés', 11, 'Diego', 12, 'Rosa', 13, 'Íñigo', 14, 'Begoña')
      || ' ' ||
      decode(mod(:i - 1, 17),
        0, 'García', 1, 'Fernández', 2, 'López', 3, 'Martínez', 4, 'Sánchez',
        5, 'Pérez', 6, 'Gómez', 7, 'Martín', 8, 'Jiménez', 9, 'Ruiz',
        10, 'Hernández', 11, 'Díaz', 12, 'Moreno', 13, 'Álvarez',
        14, 'Muñoz', 15, 'Navarro', 16, 'Ibáñez')
      || ' ' ||
      decode(mod(:i * 5, 17),
        0, 'García', 1, 'Fernández', 2, 'López', 3, 'Martínez', 4, 'Sánchez',
        5, 'Pérez', 6, 'Gómez', 7, 'Martín', 8, 'Jiménez', 9, 'Ruiz',
        10, 'Hernández', 11, 'Díaz', 12, 'Moreno', 13, 'Álvarez',
        14, 'Muñoz', 15, 'Navarro', 16, 'Ibáñez'),
      decode(mod(:i - 1, 10),
        0, 'Madrid', 1, 'Barcelona', 2, 'Valencia', 3, 'Sevilla',
        4, 'Zaragoza', 5, 'Málaga', 6, 'Bilbao', 7, 'Valladolid',
        8, 'Logroño', 9, 'Córdoba'),
      dateadd(:i * 17 day to date '2016-01-04'),
      -- 0.01 to 9999.99, spread out; negative for the two rows the
      -- destination refuses.
      mod(:i * 104729, 1000000) * 0.01
        * iif(:i in (37, 84), -1, 1)
    );
    i = i + 1;
  end
end^

set term ; ^

commit;

-- TIPOS rows:
--   1  ordinary values; C_CHAR 'ABC' comes back padded with 7 blanks; a short
--      text blob and an 8-byte binary blob
--   2  the limits of each type, negative numbers, a VARCHAR ending in blanks,
--      a text blob of 1000 lines (67,000 bytes, more than one 64 KB segment)
--      and a binary blob with awkward bytes (NUL, LF, CR, quotes, backslash,
--      0x7F, 0x80, 0xFF)
--   3  only the key: every other column NULL, ESTADO takes its default ACTIVO
--   4  zeros, an empty VARCHAR (not NULL), a CHAR with leading blanks, and
--      some NULLs
insert into TIPOS (ID, C_CHAR, C_VARCHAR, C_SMALLINT, C_INTEGER,
  C_NUM_4_0, C_NUM_4_2, C_NUM_9_0, C_NUM_9_3, C_NUM_9_6,
  C_NUM_18_0, C_NUM_18_4, C_NUM_18_6, C_DEC_9_2, C_DEC_18_2,
  C_FLOAT, C_DOUBLE, C_DATE, C_TIME, C_TIMESTAMP, C_TEXTO, C_BINARIO, ESTADO)
values (1, 'ABC', 'Texto de prueba', 123, 123456,
  1234, 12.34, 123456789, 123456.789, 123.456789,
  123456789012345678, 12345678901234.5678, 123456789012.345678,
  1234567.89, 1234567890123456.78,
  3.14159, 2.718281828459045,
  date '2024-02-29', time '13:45:30.1234', timestamp '2024-02-29 13:45:30.1234',
  'Una linea de texto.', x'89504E470D0A1A0A', 'ACTIVO');

insert into TIPOS (ID, C_CHAR, C_VARCHAR, C_SMALLINT, C_INTEGER,
  C_NUM_4_0, C_NUM_4_2, C_NUM_9_0, C_NUM_9_3, C_NUM_9_6,
  C_NUM_18_0, C_NUM_18_4, C_NUM_18_6, C_DEC_9_2, C_DEC_18_2,
  C_FLOAT, C_DOUBLE, C_DATE, C_TIME, C_TIMESTAMP, C_BINARIO, ESTADO)
values (2, 'ABCDEFGHIJ', 'con blancos al final   ', -32768, -2147483648,
  -9999, -99.99, -999999999, -999999.999, -999.999999,
  -999999999999999999, -99999999999999.9999, -999999999999.999999,
  -9999999.99, -9999999999999999.99,
  -1.25e-10, 1.5e300,
  date '1900-01-01', time '00:00:00', timestamp '1999-12-31 23:59:59.9999',
  x'000A0D22275C7F80FF', 'BAJA');

insert into TIPOS (ID) values (3);

insert into TIPOS (ID, C_CHAR, C_VARCHAR, C_SMALLINT, C_INTEGER,
  C_NUM_4_0, C_NUM_4_2, C_NUM_9_0, C_NUM_9_3, C_NUM_18_0, C_NUM_18_4,
  C_DEC_9_2, C_DEC_18_2, C_FLOAT, C_DOUBLE, C_DATE, ESTADO)
values (4, '  x', '', 0, 0,
  0, 0.00, 0, 0.000, 0, 0.0000,
  0.00, 0.00, 0, 0,
  date '2000-01-01', 'PENDIENTE');

set term ^ ;

-- The long text of row 2, built in pieces of 100 lines.
execute block as
  declare i integer = 1;
  declare trozo varchar(8000) = '';
  declare texto blob sub_type text = '';
begin
  while (i <= 1000) do
  begin
    trozo = trozo || 'Linea ' || lpad(i, 4, '0')
      || ': El veloz murcielago hindu comia feliz cardillo y kiwi.'
      || ascii_char(10);
    if (mod(i, 100) = 0) then
    begin
      texto = texto || trozo;
      trozo = '';
    end
    i = i + 1;
  end
  update TIPOS set C_TEXTO = :texto where ID = 2;
end^

set term ; ^

commit;
