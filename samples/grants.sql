-- Rights: every table and view of the database is open to every user, so
-- that a user other than the owner (SYSDBA) reads and writes the samples
-- too; the embedded engine takes any user name unchecked. Names are quoted,
-- doubling any quote they hold.
set term ^ ;

execute block as
  declare nombre varchar(63);
begin
  for select trim(RDB$RELATION_NAME) from RDB$RELATIONS
      where coalesce(RDB$SYSTEM_FLAG, 0) = 0
      into :nombre do
    execute statement 'grant all on "' || replace(nombre, '"', '""') || '" to public';
end^

set term ; ^

commit;
