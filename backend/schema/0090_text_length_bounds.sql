-- Length bounds for the text a list import writes into stock items and customers, whoever writes it.
-- A trigger rather than a check: a value is measured when it is written or changed, so a row kept from
-- before keeps working (its stock still moves, its other columns still change) with what it holds.
create or replace function pos_private.check_text_lengths() returns trigger
language plpgsql as $$
declare
  fresh jsonb := to_jsonb(new);
  prior jsonb := case when tg_op = 'UPDATE' then to_jsonb(old) else null end;
  i int := 0;
  col text;
  most int;
  v text;
begin
  while i + 1 < tg_nargs loop
    col := tg_argv[i];
    most := tg_argv[i + 1]::int;
    v := fresh ->> col;
    if v is not null and char_length(v) > most and (prior is null or v is distinct from prior ->> col) then
      raise exception '% is longer than % characters', col, most
        using errcode = '22001', detail = format('%s has %s characters', col, char_length(v));
    end if;
    i := i + 2;
  end loop;
  return new;
end $$;

create or replace trigger inventory_text_lengths before insert or update on pos.inventory
  for each row execute function pos_private.check_text_lengths(
    'item_name', '200', 'barcode', '128', 'category', '100', 'condition', '50',
    'supplier_name', '200', 'supplier_sku', '100', 'description', '5000');

create or replace trigger customers_text_lengths before insert or update on pos.customers
  for each row execute function pos_private.check_text_lengths(
    'first_name', '100', 'last_name', '100', 'name', '201', 'mobile', '50', 'email', '254',
    'address', '500', 'city', '100', 'postcode', '20');
