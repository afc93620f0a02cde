-- The till's payment-method settings are maps from method to on/off ({"card": true, "cash": false, …}),
-- as every reader of them expects; the columns were declared boolean, so no map could be saved.
-- A stored boolean carries no method, so it becomes null and the readers' defaults apply.
alter table pos.shop_settings
  alter column pos_enabled_payment_methods type jsonb using null,
  alter column open_drawer_on_payment_methods type jsonb using null;
