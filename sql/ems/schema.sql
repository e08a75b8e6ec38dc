-- The eMS monitoring tables that Vantrel reads, with the columns it reads in the types it expects.
-- A real eMS database has many more tables and columns; any database with these serves.
-- Load into an empty database:  mariadb ems_demo < sql/ems/schema.sql

SET NAMES utf8mb4;

CREATE TABLE programme (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    CCI VARCHAR(15),
    title VARCHAR(255),
    abbreviation VARCHAR(255),
    programmeversion INT,
    first_year INT,
    last_year INT,
    eligible_from DATE,
    eligible_to DATE,
    ec_decision_nr VARCHAR(255),
    ec_decision_date DATE,
    ms_decision_nr VARCHAR(255),
    ms_decision_date DATE,
    ms_decision_force_date DATE,
    projectid_prefix VARCHAR(10),
    generalblockexemptionforsme TINYINT(1),
    allowprivate TINYINT(1),
    allowautomaticpublic TINYINT(1),
    defaultnutsregion VARCHAR(10)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE priority_axis (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    programme_id INT NOT NULL,
    code VARCHAR(10),
    title VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Thematic objectives of a priority axis; an axis may have several.
CREATE TABLE themative_objective (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    priority_axis_id INT NOT NULL,
    tocode_id INT NOT NULL,
    title VARCHAR(255),
    KEY (priority_axis_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE project (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    projectid INT NOT NULL,
    acronym VARCHAR(255),
    title VARCHAR(500),
    projectstatus VARCHAR(45),
    test TINYINT(1),
    `start` DATE,
    `end` DATE,
    priority_axis_priority_axis_id INT NOT NULL,
    KEY (priority_axis_priority_axis_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE partner (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    name VARCHAR(500),
    name_engl VARCHAR(500),
    role VARCHAR(2),
    abbreviation VARCHAR(255),
    postalcode VARCHAR(255),
    street VARCHAR(255),
    city VARCHAR(255),
    housenumber VARCHAR(255),
    web VARCHAR(255),
    inside_programarea TINYINT(1),
    vatnumber VARCHAR(255),
    otheridentifyer VARCHAR(255),
    typeofotheridentifyer VARCHAR(255),
    legalrep_name VARCHAR(255),
    legalrep_email VARCHAR(255),
    legalrep_telephone VARCHAR(255),
    contact_name VARCHAR(255),
    contact_email VARCHAR(255),
    contact_telephone VARCHAR(255),
    project_id INT NOT NULL,
    recovervat_id VARCHAR(3) NOT NULL,
    cofinancingsource_id VARCHAR(10) NOT NULL,
    nuts_id VARCHAR(5) NOT NULL,
    associatedto_partner_id INT,
    partner_number INT,
    bud_staff_flat TINYINT(1),
    bud_staff_rate DOUBLE,
    bud_office_flat TINYINT(1),
    bud_office_rate DOUBLE,
    inkind TINYINT(1),
    indkind_amount DOUBLE,
    legalstatus_id INT NOT NULL,
    cofinancingrate DOUBLE,
    issme TINYINT(1),
    active TINYINT(1),
    typeofpartner_id INT NOT NULL,
    legalrep_lastname VARCHAR(255),
    contact_lastname VARCHAR(255),
    legalrep_sex TINYINT(1),
    contact_sex TINYINT(1),
    subtypeofpartner_id INT,
    curreny VARCHAR(5),
    version INT,
    flcinstitution_id INT,
    seq_nr INT,
    partnerconfirmation TINYINT(1),
    latitude DOUBLE,
    longitude DOUBLE,
    advanced_payment TINYINT(1),
    profit_id INT,
    shared_costs TINYINT(1),
    shared_costs_info TEXT,
    double_advancement TINYINT(1),
    double_advancement_info TEXT,
    procurement TINYINT(1),
    identifier INT,
    KEY (project_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Budget line kinds (staff, office, travel, ...), shared by every project.
CREATE TABLE budgetline (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    description VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The planned budget: one amount per project, partner, budget line and period.
CREATE TABLE budget (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    project_id INT NOT NULL,
    partner_id INT NOT NULL,
    budgetline_id INT NOT NULL,
    period_id INT,
    total DECIMAL(15,2),
    KEY (project_id),
    KEY (partner_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Invoices declared by the partners. No column of its own is called projectid: the invoice query
-- adds the project's number under that name. project_id has no index of its own, so the invoice query,
-- which has no ORDER BY, always reads the invoices in key order: the demo's export is the same file
-- whatever the optimizer's statistics say.
CREATE TABLE invoice (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    sequencenumber INT,
    internalreferencenr VARCHAR(255),
    invoicenumber VARCHAR(255),
    invoicedate DATE,
    paymentdate DATE,
    description1 TEXT,
    description2 TEXT,
    partnercomment TEXT,
    invoicetotal DOUBLE,
    vat DOUBLE,
    amountoriginalcurrency DOUBLE,
    conversionrate DOUBLE,
    declaredamountineur DOUBLE,
    costoutside TINYINT(1),
    inkind TINYINT(1),
    currency_id VARCHAR(3) NOT NULL,
    period_id INT NOT NULL,
    workpackage_id INT NOT NULL,
    project_id INT NOT NULL,
    partner_id INT NOT NULL,
    budgetline_id INT NOT NULL,
    user_id INT NOT NULL,
    partnerprogressreport_id INT NOT NULL,
    certificate_id INT,
    declared TINYINT(1),
    flc_verified TINYINT(1),
    flc_difference DOUBLE,
    flc_amountcertified DOUBLE,
    flc_comment TEXT,
    lp_verified TINYINT(1),
    lp_difference DOUBLE,
    lp_amountapproved DOUBLE,
    lp_comment TEXT,
    js_approved TINYINT(1),
    js_difference DOUBLE,
    js_approvedamount DOUBLE,
    js_comment VARCHAR(2500),
    ma_approved TINYINT(1),
    ma_difference DOUBLE,
    ma_approvedamount DOUBLE,
    ma_comment TEXT,
    ca_verified TINYINT(1),
    ca_difference DOUBLE,
    ca_certifiedamount DOUBLE,
    ca_comment TEXT,
    ec_requestnumber VARCHAR(100),
    ec_requestdate DATETIME,
    reimbursed TINYINT(1),
    amount DOUBLE,
    cert_submitted TINYINT(1),
    finance_report_id INT,
    conversion_on DATETIME,
    land_purchase TINYINT(1),
    cost_type VARCHAR(100),
    unit_cost DOUBLE,
    unit_count DOUBLE,
    definition_of_unit TEXT,
    date_of_first_submission DATETIME,
    flc_cut_in_orig_currency TINYINT(1),
    lp_cut_in_orig_currency TINYINT(1),
    js_cut_in_orig_currency TINYINT(1),
    ma_cut_in_orig_currency TINYINT(1),
    ca_cut_in_orig_currency TINYINT(1),
    flc_cut_amt_in_orig_currency DOUBLE,
    lp_cut_amt_in_orig_currency DOUBLE,
    js_cut_amt_in_orig_currency DOUBLE,
    ma_cut_amt_in_orig_currency DOUBLE,
    ca_cut_amt_in_orig_currency DOUBLE,
    certified_in_ppr_id INT,
    sitting_duck TINYINT(1),
    item_identifier INT,
    item_identifier_suffix VARCHAR(10),
    identifier INT,
    js_correctiontype_id INT,
    preparation_cost_lump_sum TINYINT(1),
    flc_correctiontype_id INT,
    cacertificate_id INT,
    include_in_ca_confirmation TINYINT(1),
    ca_sitting_duck TINYINT(1),
    ma_correctiontype_id INT,
    flatrate_for_invoice INT,
    ca_dat_submitted DATETIME,
    ca_submitted_by INT,
    KEY (partner_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Persons with a function in a project; projectid is the project's number within the programme.
CREATE TABLE persons (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `function` VARCHAR(150),
    projectid BIGINT,
    firstname VARCHAR(100),
    lastname VARCHAR(100)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
