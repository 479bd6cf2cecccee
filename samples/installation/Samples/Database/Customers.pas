program Customers;

type
  TCustomer = record
    Number: Integer;
    Name: string[40];
    City: string[30];
  end;

const
  CustomerCount = 3;
  CustomerList: array[1..CustomerCount] of TCustomer = (
    (Number: 1001; Name: 'Atlas Tools'; City: 'Hamburg'),
    (Number: 1002; Name: 'Birch Paper'; City: 'Leeds'),
    (Number: 1003; Name: 'Cedar Imports'; City: 'Valencia'));

var
  I: Integer;

begin
  for I := 1 to CustomerCount do
    with CustomerList[I] do
      WriteLn(Number:5, '  ', Name, ' (', City, ')');
end.
