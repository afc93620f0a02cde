-- The most a percentage code may take off one sale, in pounds; null takes no limit. The checkout's
-- custom next-visit form asks for it.
alter table pos.promo_codes add column if not exists max_discount numeric;
