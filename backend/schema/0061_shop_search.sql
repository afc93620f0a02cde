-- The search across a shop in one call: repairs, stock, customers and sales that hold the typed text.
--
-- Each table's searched columns are joined into one text (a unit separator between them, so a term
-- never matches across two columns unless it holds that character) with a trigram index over it.
-- The joining functions are PL/pgSQL so that the planner keeps them whole: a query names the same
-- call as the index, where an inlined body could be simplified differently from the index's.
-- The row policies cannot let the index answer first (the pattern operator may not run ahead of
-- them), so the search runs with its owner's rights after asking itself whether the caller belongs
-- to the shop; it reads only that shop's rows, as the policies would. The typed text is a parameter
-- and matches literally: its pattern characters are escaped.

create extension if not exists pg_trgm;

create or replace function pos_private.repair_search_text(
  p_first text, p_last text, p_mobile text, p_imei text, p_make text, p_model text, p_ticket text,
  p_email text, p_serial text
) returns text language plpgsql immutable parallel safe as $$
begin
  return coalesce(p_first, '') || E'\x1f' || coalesce(p_last, '') || E'\x1f' || coalesce(p_mobile, '')
      || E'\x1f' || coalesce(p_imei, '') || E'\x1f' || coalesce(p_make, '') || E'\x1f' || coalesce(p_model, '')
      || E'\x1f' || coalesce(p_ticket, '') || E'\x1f' || coalesce(p_email, '') || E'\x1f' || coalesce(p_serial, '');
end $$;

create or replace function pos_private.five_search_text(p_a text, p_b text, p_c text, p_d text, p_e text)
returns text language plpgsql immutable parallel safe as $$
begin
  return coalesce(p_a, '') || E'\x1f' || coalesce(p_b, '') || E'\x1f' || coalesce(p_c, '')
      || E'\x1f' || coalesce(p_d, '') || E'\x1f' || coalesce(p_e, '');
end $$;

create or replace function pos_private.three_search_text(p_a text, p_b text, p_c text)
returns text language plpgsql immutable parallel safe as $$
begin
  return coalesce(p_a, '') || E'\x1f' || coalesce(p_b, '') || E'\x1f' || coalesce(p_c, '');
end $$;

-- "Contains this text" as an ILIKE pattern: backslash, percent and underscore stand for themselves.
create or replace function pos_private.contains_pattern(p_text text)
returns text language sql immutable parallel safe as $$
  select '%' || replace(replace(replace(p_text, '\', '\\'), '%', '\%'), '_', '\_') || '%';
$$;

create index if not exists repairs_search_trgm on pos.repairs using gin (
  pos_private.repair_search_text(customer_first_name, customer_last_name, mobile, imei, device_make, device_model,
    ticket_number, email, serial_number) gin_trgm_ops);
create index if not exists inventory_search_trgm on pos.inventory using gin (
  pos_private.five_search_text(item_name, barcode, description, supplier_name, supplier_sku) gin_trgm_ops);
create index if not exists customers_search_trgm on pos.customers using gin (
  pos_private.five_search_text(name, first_name, last_name, mobile, email) gin_trgm_ops);
-- A text most rows hold is found fastest by walking a section in its order until enough match.
create index if not exists customers_shop_last_visit_idx on pos.customers (shop_id, last_visit desc nulls last);
create index if not exists inventory_shop_name_idx on pos.inventory (shop_id, item_name);
create index if not exists transactions_search_trgm on pos.transactions using gin (
  pos_private.three_search_text(receipt_number, staff_name, notes) gin_trgm_ops);

-- p_text is the whole typed text, searched in every section; p_words are its words, of which a
-- repair must hold every one when there are several. Each section answers at most p_limit rows
-- (1 to 200), newest first (stock by name). Someone outside the shop gets four empty sections.
create or replace function pos.search_shop(p_shop_id uuid, p_text text, p_words text[], p_limit integer default 50)
returns json
language plpgsql stable security definer set search_path = pos, pg_temp set plan_cache_mode = force_custom_plan as $$
declare
  v_text text := btrim(coalesce(p_text, ''));
  v_limit integer := least(greatest(coalesce(p_limit, 50), 1), 200);
  v_pattern text;
  v_words text[];
  v_lead text;
  v_word_patterns text[];
  v_repairs json;
  v_stock json;
  v_customers json;
  v_transactions json;
begin
  if v_text = '' or p_shop_id is null or not pos.is_shop_member(p_shop_id) then
    return json_build_object('repairs', '[]'::json, 'stock', '[]'::json, 'customers', '[]'::json, 'transactions', '[]'::json);
  end if;
  v_pattern := pos_private.contains_pattern(v_text);
  select array_agg(w) into v_words from unnest(p_words) w where btrim(coalesce(w, '')) <> '';
  if coalesce(cardinality(v_words), 0) < 2 then
    v_words := array[v_text];
  end if;
  -- The longest word is the one the index narrows best; every word is then checked on those rows.
  select pos_private.contains_pattern(w) into v_lead from unnest(v_words) w order by length(w) desc limit 1;
  select array_agg(pos_private.contains_pattern(w)) into v_word_patterns from unnest(v_words) w;

  select coalesce(json_agg(r), '[]'::json) into v_repairs from (
    select t.* from pos.repairs t
     where t.shop_id = p_shop_id
       and pos_private.repair_search_text(t.customer_first_name, t.customer_last_name, t.mobile, t.imei, t.device_make,
             t.device_model, t.ticket_number, t.email, t.serial_number) ilike v_lead
       and pos_private.repair_search_text(t.customer_first_name, t.customer_last_name, t.mobile, t.imei, t.device_make,
             t.device_model, t.ticket_number, t.email, t.serial_number) ilike all (v_word_patterns)
     order by t.created_at desc
     limit v_limit) r;

  select coalesce(json_agg(r), '[]'::json) into v_stock from (
    select t.* from pos.inventory t
     where t.shop_id = p_shop_id
       and pos_private.five_search_text(t.item_name, t.barcode, t.description, t.supplier_name, t.supplier_sku) ilike v_pattern
     order by t.item_name
     limit v_limit) r;

  select coalesce(json_agg(r), '[]'::json) into v_customers from (
    select t.* from pos.customers t
     where t.shop_id = p_shop_id
       and pos_private.five_search_text(t.name, t.first_name, t.last_name, t.mobile, t.email) ilike v_pattern
     order by t.last_visit desc nulls last
     limit v_limit) r;

  select coalesce(json_agg(r), '[]'::json) into v_transactions from (
    select t.* from pos.transactions t
     where t.shop_id = p_shop_id
       and pos_private.three_search_text(t.receipt_number, t.staff_name, t.notes) ilike v_pattern
     order by t.created_at desc
     limit v_limit) r;

  return json_build_object('repairs', v_repairs, 'stock', v_stock, 'customers', v_customers, 'transactions', v_transactions);
end $$;

revoke all on function pos.search_shop(uuid, text, text[], integer) from public;
grant execute on function pos.search_shop(uuid, text, text[], integer) to authenticated, service_role;
