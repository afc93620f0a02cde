-- A till's queued changes of one table, sent in one call and answered change by change.
--
-- pos.push_changes(p_table, p_changes) takes a JSON array of changes of one table of the shop data
-- and applies them in order inside the call's transaction. Each change runs in its own
-- subtransaction: an error (a check, a money rule, a unique key) undoes that change alone and is
-- answered "refused" with its code, message, details, hint and constraint; the rest go on. The
-- answer is a JSON array with one object per change, in the same order:
--
--   {"op":"insert","row":{...}}                         applied | duplicate (the id was taken: the
--                                                       row is updated by id with the given columns,
--                                                       but for its stock level, use count or
--                                                       remaining units)
--   {"op":"update","id":..,"shop_id"?:..,"set":{...},   applied | duplicate (the values are already
--    "base"?:{...},"changed_at"?:iso}                   there) | conflict (with the current row) |
--                                                       missing (no row the caller may change)
--   {"op":"delete","id":..,"shop_id"?:..}               applied (also when no row was there)
--   {"op":"delete","match":{...}}                       applied: the rows equal on every given column
--   {"op":"upsert","on":[cols],"rows":[...]}            applied with "rows": insert or update on that key
--   {"op":"delta","id":..,"shop_id"?:..,"column":..,    applied | duplicate (the op id was applied
--    "amount":n,"op_id"?:..,"record"?:..}               before) with "value" | missing | held
--
-- An update with "base" is a compare-and-set: it is written only when every base column still holds
-- the value the till last saw (compared as the column's own type, a missing key meaning null).
-- Without a base, "changed_at" keeps a row changed on the back-end more than three seconds after it.
-- A delta is the relative change of the stock procedures (stock level, a batch's remaining units, a
-- promo code's uses), with their op-id claim and their "record_not_stored" hold.
--
-- The procedure runs as the caller: grants and row policies decide what each change may reach, as
-- they do for the REST writes, and the row triggers (change times, money rules, change capture) fire
-- as they do there. The table must be a base table of schema pos; column names come only from the
-- catalogue and are quoted, values go in only through jsonb_populate_record(set). Keys that are not
-- columns of the table are ignored and listed in the change's answer as "dropped".

-- When a relative-change id was claimed for a row, answered only for the caller's own shops. A
-- claim made by the running transaction carries its start time (now()), which tells a change
-- applied by this call from one applied before.
create or replace function pos.stock_change_claimed_at(p_op_id text, p_target uuid) returns timestamptz
language sql stable security definer set search_path = pos, pg_temp as $$
  select o.applied_at from pos_private.applied_stock_ops o
   where o.shop_id = any(array(select pos.member_shop_ids())) and o.op_id = p_op_id and o.target_id = p_target;
$$;
revoke all on function pos.stock_change_claimed_at(text, uuid) from public, anon;
grant execute on function pos.stock_change_claimed_at(text, uuid) to authenticated, service_role;

create or replace function pos.push_changes(p_table text, p_changes jsonb) returns jsonb
language plpgsql volatile security invoker set search_path = pos, pg_temp as $$
declare
  v_rel oid;
  v_cols text[];
  v_pk text;
  v_pk_type text;
  v_has_shop boolean;
  v_has_stamp boolean;
  v_by_id text;
  v_level text;
  v_answers jsonb[] := '{}';
  v_runs text[];
  v_run jsonb := '{}';
  v_run_end integer := 0;
  v_count integer;
  v_at integer;
  v_claimed text[] := '{}';
  v_change jsonb;
  v_op text;
  v_answer jsonb;
  v_dropped text[];
  v_keys text[];
  v_row_keys text[];
  v_set_keys text[];
  v_base_keys text[];
  v_match_keys text[];
  v_rows_keys text[];
  v_sql text;
  v_row jsonb;
  v_base_ok boolean;
  v_stamp_ok boolean;
  v_base_expr text;
  v_same_expr text;
  v_stamp_expr text;
  v_same boolean;
  v_value integer;
  v_id text;
  e_code text;
  e_message text;
  e_detail text;
  e_hint text;
  e_constraint text;
begin
  select c.oid into v_rel
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'pos' and c.relname = p_table and c.relkind in ('r', 'p');
  if v_rel is null then
    raise exception 'There is no table "%" to push changes to.', p_table
      using errcode = '42P01', hint = 'Name a table of the shop data.';
  end if;
  if jsonb_typeof(p_changes) is distinct from 'array' then
    raise exception 'The changes must be a JSON array.' using errcode = '22023';
  end if;

  select array_agg(a.attname::text order by a.attnum) into v_cols
    from pg_attribute a where a.attrelid = v_rel and a.attnum > 0 and not a.attisdropped;
  select a.attname::text, format_type(a.atttypid, a.atttypmod) into v_pk, v_pk_type
    from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = i.indkey[0]
   where i.indrelid = v_rel and i.indisprimary and i.indnatts = 1;
  v_has_shop := 'shop_id' = any(v_cols);
  v_has_stamp := 'updated_at' = any(v_cols);
  -- The column of this table that only relative changes move once the row exists.
  v_level := case p_table when 'inventory' then 'stock_level' when 'stock_batches' then 'qty_remaining'
                          when 'promo_codes' then 'uses_count' end;
  -- The row a change names: by its key, and by its shop when the change gives one.
  if v_pk is not null then
    v_by_id := format('t.%I = $1::text::%s', v_pk, v_pk_type)
            || case when v_has_shop then ' and ($2::text is null or t.shop_id::text = $2)' else '' end;
  end if;

  -- Inserts of whole new rows come in runs (a day's sales, its audit rows): a run of inserts of the
  -- same columns, each under its key's own spelling and none the same row, is first tried as one
  -- statement. The rows it stored are answered from it; a row it skipped (its key taken) takes the
  -- way of a single insert below, and so does every row of a run the statement refused as a whole.
  if v_pk is not null then
    -- A value its column cannot hold leaves all rows to the single inserts, which refuse that one.
    begin
      execute format('select array_agg(case when e.c ->> ''op'' = ''insert'' and jsonb_typeof(e.c -> ''row'') = ''object'' '
                     '  and (e.c -> ''row'') - $2 = ''{}''::jsonb '
                     '  and (e.c -> ''row'' ->> %L) = (jsonb_populate_record(null::pos.%I, e.c -> ''row'')).%I::text '
                     ' then (select string_agg(k, '','' order by k) from jsonb_object_keys(e.c -> ''row'') k) end order by e.n) '
                     'from jsonb_array_elements($1) with ordinality e(c, n)', v_pk, p_table, v_pk)
         into v_runs using p_changes, v_cols;
    exception when others then
      v_runs := null;
    end;
  end if;
  v_count := jsonb_array_length(p_changes);
  for v_at in 0 .. v_count - 1 loop
    v_change := p_changes -> v_at;
    v_answer := null;
    if v_at >= v_run_end and v_runs[v_at + 1] is not null then
      v_run_end := v_at + 1;
      while v_run_end < v_count and v_runs[v_run_end + 1] = v_runs[v_at + 1] loop
        v_run_end := v_run_end + 1;
      end loop;
      v_run := '{}';
      select jsonb_agg(p_changes -> g -> 'row' order by g), count(distinct p_changes -> g -> 'row' ->> v_pk) = count(*)
        into v_row, v_same
        from generate_series(v_at, v_run_end - 1) g;
      if v_run_end - v_at > 1 and v_same then
        v_keys := string_to_array(v_runs[v_at + 1], ',');
        begin
          execute format('with stored as (insert into pos.%I as t (%s) select %s from jsonb_populate_recordset(null::pos.%I, $1) r '
                         'on conflict (%I) do nothing returning t.%I::text as k, to_jsonb(t.*) as j) '
                         'select coalesce(jsonb_object_agg(k, j), ''{}'') from stored',
                         p_table,
                         (select string_agg(format('%I', k), ', ') from unnest(v_keys) k),
                         (select string_agg(format('r.%I', k), ', ') from unnest(v_keys) k),
                         p_table, v_pk, v_pk)
             into v_run using v_row;
        exception when others then
          v_run := '{}';
        end;
      end if;
    end if;
    if v_at < v_run_end and v_run ? (v_change -> 'row' ->> v_pk) then
      v_answers := v_answers || jsonb_build_object('status', 'applied', 'row', v_run -> (v_change -> 'row' ->> v_pk));
      continue;
    end if;
    v_dropped := '{}';
    begin
      if jsonb_typeof(v_change) is distinct from 'object' then
        raise exception 'A change must be a JSON object.' using errcode = '22023';
      end if;
      v_op := v_change ->> 'op';
      -- The columns each part of the change names (null when none), and the keys that are no column.
      v_row_keys := null;
      v_set_keys := null;
      v_base_keys := null;
      v_match_keys := null;
      v_rows_keys := null;
      if jsonb_typeof(v_change -> 'row') = 'object' then
        v_row_keys := nullif(array(select k from jsonb_object_keys(v_change -> 'row') k where k = any(v_cols) order by k), '{}');
        v_dropped := v_dropped || array(select jsonb_object_keys((v_change -> 'row') - v_cols));
      end if;
      if jsonb_typeof(v_change -> 'set') = 'object' then
        v_set_keys := nullif(array(select k from jsonb_object_keys(v_change -> 'set') k where k = any(v_cols) and k is distinct from v_pk order by k), '{}');
        v_dropped := v_dropped || array(select jsonb_object_keys((v_change -> 'set') - v_cols));
      end if;
      if jsonb_typeof(v_change -> 'base') = 'object' then
        v_base_keys := nullif(array(select k from jsonb_object_keys(v_change -> 'base') k where k = any(v_cols) order by k), '{}');
        v_dropped := v_dropped || array(select jsonb_object_keys((v_change -> 'base') - v_cols));
      end if;
      if jsonb_typeof(v_change -> 'match') = 'object' then
        v_match_keys := nullif(array(select k from jsonb_object_keys(v_change -> 'match') k where k = any(v_cols) order by k), '{}');
        v_dropped := v_dropped || array(select jsonb_object_keys((v_change -> 'match') - v_cols));
      end if;
      if jsonb_typeof(v_change -> 'rows') = 'array' then
        select nullif(array_agg(distinct k order by k) filter (where k = any(v_cols)), '{}'),
               v_dropped || coalesce(array_agg(distinct k) filter (where k <> all(v_cols)), '{}')
          into v_rows_keys, v_dropped
          from jsonb_array_elements(v_change -> 'rows') r,
               jsonb_object_keys(case when jsonb_typeof(r) = 'object' then r else '{}' end) k;
      end if;
      if v_op in ('update', 'delta') or (v_op = 'delete' and not v_change ? 'match') then
        if v_pk is null then
          raise exception 'Table "%" has no single-column key to find a row by.', p_table using errcode = '22023';
        end if;
        v_id := v_change ->> 'id';
        if v_id is null then
          raise exception 'The change names no row (its "id" is missing).' using errcode = '22023';
        end if;
      end if;

      if v_op = 'insert' then
        v_keys := v_row_keys;
        if v_keys is null then
          raise exception 'The inserted row holds no column of "%".', p_table using errcode = '22023';
        end if;
        v_sql := format('insert into pos.%I as t (%s) select %s from jsonb_populate_record(null::pos.%I, $1) r',
                        p_table,
                        (select string_agg(format('%I', k), ', ') from unnest(v_keys) k),
                        (select string_agg(format('r.%I', k), ', ') from unnest(v_keys) k),
                        p_table);
        if v_pk is not null and v_pk = any(v_keys) then
          execute v_sql || format(' on conflict (%I) do nothing returning to_jsonb(t.*)', v_pk) into v_row using v_change -> 'row';
          if v_row is not null then
            v_answer := jsonb_build_object('status', 'applied', 'row', v_row);
          else
            -- The key is taken: the same row sent before, whose answer was lost. It takes the given
            -- columns but its level, which relative changes may have moved since and which the
            -- row's first value would set back; a row the caller may not change leaves the
            -- insert's own refusal.
            v_set_keys := array_remove(array_remove(v_keys, v_pk), v_level);
            if v_set_keys = '{}' then
              execute format('select to_jsonb(t.*) from pos.%I as t, jsonb_populate_record(null::pos.%I, $1) r where t.%I = r.%I for update of t',
                             p_table, p_table, v_pk, v_pk)
                 into v_row using v_change -> 'row';
            else
              execute format('update pos.%I as t set %s from jsonb_populate_record(null::pos.%I, $1) r where t.%I = r.%I returning to_jsonb(t.*)',
                             p_table,
                             (select string_agg(format('%1$I = r.%1$I', k), ', ') from unnest(v_set_keys) k),
                             p_table, v_pk, v_pk)
                 into v_row using v_change -> 'row';
            end if;
            if v_row is null then
              execute v_sql using v_change -> 'row';
            end if;
            v_answer := jsonb_build_object('status', 'duplicate', 'row', v_row);
          end if;
        else
          execute v_sql || ' returning to_jsonb(t.*)' into v_row using v_change -> 'row';
          v_answer := jsonb_build_object('status', 'applied', 'row', v_row);
        end if;

      elsif v_op = 'update' then
        -- What the change asks of the row: the base still there (compare-and-set), or no newer
        -- back-end change than the till's one (change time), and values not already there.
        v_base_expr := coalesce((select string_agg(format('to_jsonb(b.%1$I) is not distinct from to_jsonb(t.%1$I)', k), ' and ')
                                   from unnest(v_base_keys) k), 'true');
        v_same_expr := coalesce((select string_agg(format('to_jsonb(s.%1$I) is not distinct from to_jsonb(t.%1$I)', k), ' and ')
                                   from unnest(v_set_keys) k), 'true');
        v_stamp_expr := case when jsonb_typeof(v_change -> 'base') is distinct from 'object' and v_has_stamp
                                  and v_change ->> 'changed_at' is not null
                             then 't.updated_at <= $5::timestamptz + interval ''3 seconds''' else 'true' end;
        v_sql := format('update pos.%I as t set %s from jsonb_populate_record(null::pos.%I, $3) b, jsonb_populate_record(null::pos.%I, $4) s '
                        'where %s and %s and %s and not (%s) returning to_jsonb(t.*)',
                        p_table, (select string_agg(format('%1$I = s.%1$I', k), ', ') from unnest(v_set_keys) k), p_table, p_table,
                        v_by_id, v_base_expr, v_stamp_expr, v_same_expr);
        v_row := null;
        if v_set_keys is not null then
          execute v_sql into v_row using v_id, v_change ->> 'shop_id', v_change -> 'base', v_change -> 'set', v_change ->> 'changed_at';
        end if;
        if v_row is not null then
          v_answer := jsonb_build_object('status', 'applied', 'row', v_row);
        else
          -- Not written: the current row, locked, says why (only one the caller may change is found).
          execute format('select to_jsonb(t.*), %s, %s, %s from pos.%I as t, jsonb_populate_record(null::pos.%I, $3) b, '
                         'jsonb_populate_record(null::pos.%I, $4) s where %s for update of t',
                         v_base_expr, v_stamp_expr, v_same_expr, p_table, p_table, p_table, v_by_id)
             into v_row, v_base_ok, v_stamp_ok, v_same
            using v_id, v_change ->> 'shop_id', v_change -> 'base', v_change -> 'set', v_change ->> 'changed_at';
          -- Values already there (the same change sent again, or made elsewhere) are settled first.
          if v_row is null then
            v_answer := jsonb_build_object('status', 'missing');
          elsif v_same then
            v_answer := jsonb_build_object('status', 'duplicate', 'row', v_row);
          elsif not (v_base_ok and v_stamp_ok) then
            v_answer := jsonb_build_object('status', 'conflict', 'row', v_row);
          else
            -- Changed between the two statements into a row the change applies to; it is locked now.
            execute v_sql into v_row using v_id, v_change ->> 'shop_id', v_change -> 'base', v_change -> 'set', v_change ->> 'changed_at';
            v_answer := case when v_row is null then jsonb_build_object('status', 'missing')
                             else jsonb_build_object('status', 'applied', 'row', v_row) end;
          end if;
        end if;

      elsif v_op = 'delete' and v_change ? 'match' then
        v_keys := v_match_keys;
        if v_keys is null then
          raise exception 'A delete by match must name at least one column of "%".', p_table using errcode = '22023';
        end if;
        execute format('delete from pos.%I as t using jsonb_populate_record(null::pos.%I, $1) m where %s',
                       p_table, p_table,
                       (select string_agg(format('t.%1$I = m.%1$I', k), ' and ') from unnest(v_keys) k))
          using v_change -> 'match';
        v_answer := jsonb_build_object('status', 'applied');

      elsif v_op = 'delete' then
        execute format('delete from pos.%I as t where %s', p_table, v_by_id) using v_id, v_change ->> 'shop_id';
        v_answer := jsonb_build_object('status', 'applied');

      elsif v_op = 'upsert' then
        v_keys := v_rows_keys;
        select array_agg(k) into v_set_keys
          from jsonb_array_elements_text(case when jsonb_typeof(v_change -> 'on') = 'array' then v_change -> 'on' else '[]' end) k;
        if v_set_keys is null or not v_set_keys <@ coalesce(v_keys, '{}') then
          raise exception 'An upsert needs "on" columns that its rows hold.' using errcode = '22023';
        end if;
        execute format('with w as (insert into pos.%I as t (%s) select %s from jsonb_populate_recordset(null::pos.%I, $1) r '
                       'on conflict (%s) do update set %s returning t.*) '
                       'select coalesce(jsonb_agg(to_jsonb(w.*)), ''[]'') from w',
                       p_table,
                       (select string_agg(format('%I', k), ', ') from unnest(v_keys) k),
                       (select string_agg(format('r.%I', k), ', ') from unnest(v_keys) k),
                       p_table,
                       (select string_agg(format('%I', k), ', ') from unnest(v_set_keys) k),
                       coalesce((select string_agg(format('%1$I = excluded.%1$I', k), ', ')
                                   from unnest(v_keys) k where k <> all(v_set_keys) and k is distinct from v_pk),
                                format('%1$I = excluded.%1$I', v_set_keys[1])))
           into v_row using v_change -> 'rows';
        v_answer := jsonb_build_object('status', 'applied', 'rows', v_row);

      elsif v_op = 'delta' then
        if v_level is null or v_change ->> 'column' is distinct from v_level then
          raise exception 'Column "%" of "%" takes no relative change.', v_change ->> 'column', p_table using errcode = '22023';
        end if;
        v_value := case p_table
          when 'inventory' then pos.adjust_inventory_stock(v_id, v_change ->> 'shop_id', (v_change ->> 'amount')::integer,
                                                          v_change ->> 'op_id', v_change ->> 'record')
          when 'stock_batches' then pos.adjust_batch_remaining(v_id, (v_change ->> 'amount')::integer,
                                                              v_change ->> 'op_id', v_change ->> 'record')
          else pos.adjust_promo_uses(v_id, (v_change ->> 'amount')::integer, v_change ->> 'op_id', v_change ->> 'record')
        end;
        -- A row the caller may change answers a level; its op id is then claimed for it.
        if v_value is null then
          v_answer := jsonb_build_object('status', 'missing');
        elsif nullif(v_change ->> 'op_id', '') is null then
          v_answer := jsonb_build_object('status', 'applied', 'value', v_value);
        elsif (v_change ->> 'op_id') || ' ' || v_id = any(v_claimed)
              or pos.stock_change_claimed_at(v_change ->> 'op_id', v_id::uuid) is distinct from now() then
          -- Claimed earlier in this call, or by another transaction: applied before.
          v_answer := jsonb_build_object('status', 'duplicate', 'value', v_value);
        else
          v_claimed := v_claimed || ((v_change ->> 'op_id') || ' ' || v_id);
          v_answer := jsonb_build_object('status', 'applied', 'value', v_value);
        end if;

      else
        raise exception 'Unknown change "%".', coalesce(v_op, '') using errcode = '22023',
          hint = 'A change is an insert, update, delete, upsert or delta.';
      end if;
    exception when others then
      get stacked diagnostics e_code = returned_sqlstate, e_message = message_text, e_detail = pg_exception_detail,
                              e_hint = pg_exception_hint, e_constraint = constraint_name;
      if e_code = 'P0001' and e_hint = 'record_not_stored' then
        v_answer := jsonb_build_object('status', 'held', 'hint', e_hint, 'message', e_message);
      else
        v_answer := jsonb_build_object('status', 'refused', 'code', e_code, 'message', e_message,
                                       'details', nullif(e_detail, ''), 'hint', nullif(e_hint, ''),
                                       'constraint', nullif(e_constraint, ''));
      end if;
    end;
    if v_dropped <> '{}' then
      v_answer := v_answer || jsonb_build_object('dropped', to_jsonb(array(select distinct unnest(v_dropped) order by 1)));
    end if;
    v_answers := v_answers || v_answer;
  end loop;
  return to_jsonb(v_answers);
end $$;

revoke all on function pos.push_changes(text, jsonb) from public, anon;
grant execute on function pos.push_changes(text, jsonb) to authenticated, service_role;
